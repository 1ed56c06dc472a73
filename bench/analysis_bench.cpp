// Upload-analysis figures on real-person clips, printed side by side; nothing is asserted.
//
//   build/bin/bench_analysis [seconds=60] [photo_dir=build/tests/models/photos]
//
// For a 1280x720 and a 1920x1080 clip of the given length (30 fps H.264, real photos of people held
// for a few seconds each): decoding alone in the reading loop's read/grab pattern, the analysis with
// a trivial worker body, the real analysis with the full pool and with one worker, the pose session's
// per-frame inference time, and each run's peak resident memory. Every run is a child process, so
// the memory figures do not mix.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <opencv2/videoio.hpp>

#include "extract.h"
#include "photo_clips.h"
#include "recording_app_handle.h"
#include "test_workers.h"
#include "yolo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
  double seconds = 0;
  double frames = 0;  // frames read or analysed
  double extra = 0;   // run-specific
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs `measure` in a child process; returns its figures and the child's peak resident memory (MiB).
std::pair<Figures, long> in_child(const std::function<Figures()>& measure) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    const Figures figures = measure();
    (void)!write(pipe_fds[1], &figures, sizeof figures);
    _exit(0);
  }
  close(pipe_fds[1]);
  Figures figures;
  (void)!read(pipe_fds[0], &figures, sizeof figures);
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {figures, usage.ru_maxrss / 1024};
}

Figures decode_only(const std::string& path) {
  const auto start = Clock::now();
  cv::VideoCapture capture(path, cv::CAP_ANY);
  const int step = ov::sampling_step(capture.get(cv::CAP_PROP_FPS));
  int sampled = 0;
  (void)ov::read_sampled_frames(capture, step, [&](ov::WorkerFrame) -> ov::Result<void> {
    ++sampled;
    return {};
  });
  return {seconds_since(start), static_cast<double>(sampled), 0};
}

Figures analysis(const ov::AppHandlePtr& app, const std::string& path, const ov::WorkerBody& body) {
  const auto start = Clock::now();
  auto results = ov::analyse_video_frames(app, path, body);
  if (!results) {
    std::fprintf(stderr, "analysis failed: %s\n", results.error().message.c_str());
    _exit(1);
  }
  std::size_t people = 0;
  for (const auto& r : *results) people += r.labels[0] != "no_person";
  return {seconds_since(start), static_cast<double>(results->size()), static_cast<double>(people)};
}

// The same reading loop with one worker: the real worker body on a pool built by hand.
Figures single_worker_analysis(const ov::AppHandlePtr& app, const std::string& path) {
  const auto start = Clock::now();
  auto model = app->read_file(*app->resource_dir() / "models/yolov8n-pose.onnx");
  auto [frame_tx, frame_rx] = ov::channel<ov::WorkerFrame>(4);
  auto [result_tx, result_rx] = ov::channel<ov::FrameResult>();
  std::vector<ov::PoseWorker> pool;
  pool.emplace_back(std::move(frame_tx), std::move(result_rx));
  std::thread worker(ov::pose_worker_main, app, std::move(*model), std::move(frame_rx), std::move(result_tx),
                     ov::WorkerBody(ov::run_pose_worker));
  cv::VideoCapture capture(path, cv::CAP_ANY);
  const int step = ov::sampling_step(capture.get(cv::CAP_PROP_FPS));
  auto passes = ov::read_sampled_frames(capture, step, [&](ov::WorkerFrame frame) { return ov::send_frame(pool[0], std::move(frame)); });
  if (!passes) _exit(1);
  auto results = ov::collect_results(pool, static_cast<std::uint64_t>(*passes / step), nullptr);
  (void)ov::stop_pose_workers(pool);
  worker.join();
  return {seconds_since(start), results ? static_cast<double>(results->size()) : 0, 0};
}

// Pose model alone: convert, resize, run, read the output, over the clip's first sampled frames.
Figures pose_inference(const ov::AppHandlePtr& app, const std::string& path, int threads) {
  auto model = app->read_file(*app->resource_dir() / "models/yolov8n-pose.onnx");
  auto session = ov::onnx::Session::from_bytes(*model, threads);
  cv::VideoCapture capture(path, cv::CAP_ANY);
  std::vector<cv::Mat> frames;
  for (int k = 0; k < 40; ++k) {
    cv::Mat image;
    capture.read(image);
    if (image.empty()) break;
    frames.push_back(image);
    for (int skip = 0; skip < 6; ++skip) capture.grab();
  }
  const std::array<std::int64_t, 4> shape{1, 3, ov::kPoseInputSize, ov::kPoseInputSize};
  const auto start = Clock::now();
  for (const auto& frame : frames) {
    auto input = ov::pose_input(frame);
    auto tensor = ov::onnx::float_tensor(*input, shape);
    auto outputs = session->run("images", **tensor, session->output_names());
    if (!outputs || !ov::candidate_rows(*(*outputs)[0])) _exit(1);
  }
  return {seconds_since(start), static_cast<double>(frames.size()), 0};
}

void bench_clip(const fs::path& clip, int seconds, int width, int height) {
  auto app = std::make_shared<ov::testing::RecordingAppHandle>(OV_RUNTIME_DIR);
  auto trivial_app = std::make_shared<ov::testing::RecordingAppHandle>(ov::testing::placeholder_resources("bench"));
  const auto trivial = ov::testing::echo_body([](const ov::WorkerFrame&) { return std::string("no_detection"); });
  const std::string path = clip.string();

  const auto [decode, decode_mem] = in_child([&] { return decode_only(path); });
  const auto [skeleton, skeleton_mem] = in_child([&] { return analysis(trivial_app, path, trivial); });
  const auto [full, full_mem] = in_child([&] { return analysis(app, path, ov::run_pose_worker); });
  const auto [single, single_mem] = in_child([&] { return single_worker_analysis(app, path); });
  const auto [pose_default, pose_default_mem] = in_child([&] { return pose_inference(app, path, 0); });
  const auto [pose_one, pose_one_mem] = in_child([&] { return pose_inference(app, path, 1); });

  const auto processors = ov::available_processors();
  const auto workers = ov::pose_worker_count(processors);
  std::printf("\n%dx%d, %d s at 30 fps (H.264), %zu pose workers on %u processors\n", width, height, seconds,
              workers, processors.value_or(1));
  std::printf("  decode only (read/grab pattern)   %7.2f s   %4.0f frames read            peak %5ld MiB\n",
              decode.seconds, decode.frames, decode_mem);
  std::printf("  analysis, trivial worker body     %7.2f s   %.2fx decode only           peak %5ld MiB\n",
              skeleton.seconds, skeleton.seconds / decode.seconds, skeleton_mem);
  std::printf("  analysis, real models, pool       %7.2f s   %.3fx video duration, %.1f sampled frames/s, "
              "person in %.0f of %.0f   peak %5ld MiB\n",
              full.seconds, full.seconds / seconds, full.frames / full.seconds, full.extra, full.frames, full_mem);
  std::printf("  analysis, real models, 1 worker   %7.2f s   pool speed-up %.2fx          peak %5ld MiB\n",
              single.seconds, single.seconds / full.seconds, single_mem);
  std::printf("  pose session per frame, default threads  %6.1f ms   (%.0f frames)        peak %5ld MiB\n",
              1000 * pose_default.seconds / pose_default.frames, pose_default.frames, pose_default_mem);
  std::printf("  pose session per frame, one thread       %6.1f ms                       peak %5ld MiB\n",
              1000 * pose_one.seconds / pose_one.frames, pose_one_mem);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const fs::path photos = argc > 2 ? fs::path(argv[2]) : fs::path(OV_BENCH_PHOTO_DIR);
  const fs::path people[] = {photos / "basketball1.png", photos / "astronaut.png", photos / "messi5.jpg",
                             photos / "camera.png"};
  for (const auto& photo : people) {
    if (!fs::exists(photo)) {
      std::fprintf(stderr, "missing %s: run the tests once (ctest -R models.fetch_photos) or pass a photo folder\n",
                   photo.c_str());
      return 1;
    }
  }
  const auto dir = fs::temp_directory_path() / "ov-bench";
  fs::create_directories(dir);
  for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
    const auto clip = dir / ("people-" + std::to_string(width) + "x" + std::to_string(height) + "-" +
                             std::to_string(seconds) + "s.mp4");
    if (!fs::exists(clip)) {
      std::vector<ov::testing::ClipSegment> segments;
      for (int s = 0; s < seconds; s += 5) segments.push_back({people[(s / 5) % 4], static_cast<double>(std::min(5, seconds - s))});
      if (!ov::testing::write_photo_clip(clip, width, height, segments)) {
        std::fprintf(stderr, "cannot write %s\n", clip.c_str());
        return 1;
      }
    }
    bench_clip(clip, seconds, width, height);
  }
  return 0;
}
