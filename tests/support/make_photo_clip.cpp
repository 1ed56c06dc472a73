// Writes a clip of one real photo for window tests that need a camera with a person in front of it:
//   make_photo_clip OUT.mp4 PHOTO SECONDS
#include <cstdio>
#include <cstdlib>

#include "photo_clips.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_photo_clip OUT.mp4 PHOTO SECONDS\n");
    return 2;
  }
  const double seconds = std::atof(argv[3]);
  if (!(seconds > 0) || !ov::testing::write_photo_clip(argv[1], 640, 480, {{argv[2], seconds}})) {
    std::fprintf(stderr, "make_photo_clip: cannot write %s from %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
