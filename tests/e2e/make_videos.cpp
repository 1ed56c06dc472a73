// The videos of the window suite, made from the project's real photos:
//   make_videos OUT_DIR PHOTO_DIR
// "Bob’s talk – v2.mp4": a person in two postures, its name holding characters beyond Latin-1;
// "long talk.mp4": a few tiny frames that span more than the 600 s that make a video long.

#include <cstdio>
#include <filesystem>

#include <opencv2/videoio.hpp>

#include "photo_clips.h"
#include "test_videos.h"

namespace {

constexpr double kLongLimitSeconds = 600;

bool is_long(const std::filesystem::path& path) {
  cv::VideoCapture capture(path.string(), cv::CAP_ANY);
  if (!capture.isOpened()) return false;
  return capture.get(cv::CAP_PROP_FRAME_COUNT) / capture.get(cv::CAP_PROP_FPS) > kLongLimitSeconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_videos OUT_DIR PHOTO_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::filesystem::path photos = argv[2];
  std::filesystem::create_directories(out);

  // Raised hands first, then a portrait without hands, so that the held posture starts after the
  // video's beginning and a click on its segment moves the video away from 0.
  const auto talk = out / "Bob\u2019s talk \u2013 v2.mp4";
  if (!ov::testing::write_photo_clip(talk, 1280, 720,
                                     {{photos / "basketball1.png", 2.0}, {photos / "grace_hopper.jpg", 4.0}})) {
    std::fprintf(stderr, "make_videos: cannot write %s\n", talk.c_str());
    return 1;
  }

  // 121 frames at one frame in five seconds: 605 s of video that analyses in a moment.
  const auto long_talk = out / "long talk.mp4";
  if (!ov::testing::write_indexed_video(long_talk, 0.2, 121, "avc1") || !is_long(long_talk)) {
    std::fprintf(stderr, "make_videos: cannot write a long video %s\n", long_talk.c_str());
    return 1;
  }
  std::printf("%s\n%s\n", talk.c_str(), long_talk.c_str());
  return 0;
}
