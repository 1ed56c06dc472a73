// Writes a clip of one real photo for window tests that need a camera with a person in front of it:
//   make_photo_clip OUT.mp4 PHOTO SECONDS [--empty-last-frame]
// With --empty-last-frame a single frame of the empty grey scene ends the clip, so that a test can see
// in the preview when the clip is over.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "photo_clips.h"

int main(int argc, char** argv) {
  const bool empty_last = argc == 5 && std::string_view(argv[4]) == "--empty-last-frame";
  if (argc != 4 && !empty_last) {
    std::fprintf(stderr, "usage: make_photo_clip OUT.mp4 PHOTO SECONDS [--empty-last-frame]\n");
    return 2;
  }
  const double seconds = std::atof(argv[3]);
  std::vector<ov::testing::ClipSegment> segments{{argv[2], seconds}};
  if (empty_last) segments.push_back({{}, 1.0 / 30});
  if (!(seconds > 0) || !ov::testing::write_photo_clip(argv[1], 640, 480, segments)) {
    std::fprintf(stderr, "make_photo_clip: cannot write %s from %s\n", argv[1], argv[2]);
    return 1;
  }
  return 0;
}
