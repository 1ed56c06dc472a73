// Upload-analysis throughput with a trivial worker body: how fast the reading loop samples a real
// H.264 file and spreads it over the pool, against merely decoding the file in the same pattern.
//
//   build/bin/bench_analysis [seconds=60] [width=1280] [height=720]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "extract.h"
#include "recording_app_handle.h"
#include "test_workers.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A moving scene, so the encoder produces ordinary inter frames rather than a static stream.
bool write_scene(const std::filesystem::path& path, int seconds, int width, int height) {
  cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('a', 'v', 'c', '1'), 30, cv::Size(width, height));
  if (!writer.isOpened()) return false;
  cv::Mat frame(height, width, CV_8UC3);
  for (int i = 0; i < seconds * 30; ++i) {
    frame.setTo(cv::Scalar(40, 60, 80));
    const int x = (i * 7) % width;
    cv::rectangle(frame, cv::Rect(x, height / 4, width / 6, height / 2), cv::Scalar(200, 180, 160), cv::FILLED);
    cv::circle(frame, cv::Point(width - x, height / 3), height / 8, cv::Scalar(30, 200, 90), cv::FILLED);
    writer.write(frame);
  }
  return true;
}

// Decoding alone, in the reading loop's read/grab pattern.
std::pair<double, int> decode_only(const std::string& path) {
  const auto start = Clock::now();
  cv::VideoCapture capture(path, cv::CAP_ANY);
  const int step = ov::sampling_step(capture.get(cv::CAP_PROP_FPS));
  int sampled = 0;
  for (int i = 0;; ++i) {
    if (i % step == 0) {
      cv::Mat image;
      capture.read(image);
      if (image.empty()) break;
      ++sampled;
    }
    capture.grab();
  }
  return {seconds_since(start), sampled};
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int width = argc > 2 ? std::atoi(argv[2]) : 1280;
  const int height = argc > 3 ? std::atoi(argv[3]) : 720;
  const auto dir = std::filesystem::temp_directory_path() / "ov-bench";
  std::filesystem::create_directories(dir);
  const auto video = dir / ("scene-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
                            std::to_string(seconds) + "s.mp4");
  if (!std::filesystem::exists(video) && !write_scene(video, seconds, width, height)) {
    std::fprintf(stderr, "cannot write %s\n", video.c_str());
    return 1;
  }

  const auto [decode_seconds, decode_samples] = decode_only(video.string());

  auto app = std::make_shared<ov::testing::RecordingAppHandle>(ov::testing::placeholder_resources("bench"));
  auto trivial = ov::testing::echo_body([](const ov::WorkerFrame&) { return std::string("no_detection"); });
  const auto start = Clock::now();
  auto results = ov::analyse_video_frames(app, video.string(), trivial);
  const double analysis_seconds = seconds_since(start);
  if (!results) {
    std::fprintf(stderr, "analysis failed: %s\n", results.error().message.c_str());
    return 1;
  }

  std::printf("video                 %dx%d, %d s at 30 fps (H.264)\n", width, height, seconds);
  std::printf("decode only           %.3f s  (%d frames read)\n", decode_seconds, decode_samples);
  std::printf("analyse_video_frames  %.3f s  (%zu frames sampled, trivial worker body)\n", analysis_seconds,
              results->size());
  std::printf("ratio to decode only  %.3f\n", analysis_seconds / decode_seconds);
  std::printf("peak resident memory  %ld MiB\n", peak_rss_mib());
  return 0;
}
