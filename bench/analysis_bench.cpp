// Upload-analysis figures on real-person clips, printed side by side; nothing is asserted.
//
//   build/bin/bench_analysis [short|long|4k|8k|all=all] [photo_dir=build/tests/models/photos]
//
// Clips (30 fps H.264, real photos of people held for a few seconds each): 60 s at 1280x720 and
// 1920x1080 ("short"), 10 minutes at both sizes ("long"), 30 s at 3840x2160 ("4k"), 10 s at 7680x4320
// ("8k"). They are made once into build/bench-clips (minutes of encoding for the long ones) and reused.
//
// For every clip: decoding alone in the reading loop's read/grab pattern, and the real analysis with
// the full pool: its time against decoding alone, the processor time it took and how well that time
// filled the processors (analysis / (processor time / processors): 1 when every processor was busy
// all along), the most threads the process ran at once (sampled every 5 ms), the session start-up
// (from the start until every worker has its three sessions), the time to the first progress event,
// the drain (from the end of the reading to the end of the analysis) and each run's peak resident
// memory. Then decoding alone and the analysis again while two processes the benchmark starts keep
// two processors busy (each spinning for the whole run), as a user's browser or call would. The short
// clips add the analysis with a trivial worker body, with one worker, and the pose session's
// per-frame inference time. Every run is a child process, so the figures do not mix; a table of the
// main figures ends the run.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/videoio.hpp>

#include "busy_processors.h"
#include "extract.h"
#include "photo_clips.h"
#include "process_threads.h"
#include "recording_app_handle.h"
#include "test_workers.h"
#include "yolo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Figures {
  double seconds = 0;
  double frames = 0;  // frames read or analysed
  double extra = 0;   // run-specific
  double first_progress = -1;  // seconds from the start to the first "processing-loading"
  double drain = 0;            // seconds from the end of the reading to the end of the analysis
  double startup = 0;          // seconds from the start until every worker had its sessions
  // Where the processor time of a real analysis went (seconds): the workers' own threads after their
  // sessions were ready, and the time those threads existed then; the reading thread (decoding is
  // partly FFmpeg's own threads, counted with the rest); the whole process.
  double worker_cpu = 0, worker_wall = 0, reader_cpu = 0, process_cpu = 0;
  double peak_threads = 0;  // the most threads of the process seen at once
};

// Serves the runtime folder's models and notes when the first progress event came.
class TimingAppHandle final : public ov::AppHandle {
 public:
  TimingAppHandle(fs::path resources, Clock::time_point start) : resources_(std::move(resources)), start_(start) {}
  ov::Result<void> emit(std::string_view event, std::string) const override {
    if (event == "processing-loading" && first_progress_ < 0) first_progress_ = seconds_since(start_);
    return {};
  }
  ov::Result<fs::path> resource_dir() const override { return resources_; }
  ov::Result<std::vector<std::uint8_t>> read_file(const fs::path& path) const override {
    return ov::read_whole_file(path);
  }
  std::string version() const override { return "bench"; }
  double first_progress() const { return first_progress_; }

 private:
  fs::path resources_;
  Clock::time_point start_;
  mutable double first_progress_ = -1;  // written by the analysis thread only
};

struct ChildRun {
  Figures figures;
  long peak_mib = 0;        // the child's peak resident memory
  double cpu_seconds = 0;   // user and system time of all its threads
};

// Notes the most threads the process runs at once while it lives.
class ThreadPeak {
 public:
  ThreadPeak() : sampler_([this] {
    while (!done_.load()) {
      peak_.store(std::max(peak_.load(), ov::testing::process_thread_count()));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }) {}
  ThreadPeak(const ThreadPeak&) = delete;
  ThreadPeak& operator=(const ThreadPeak&) = delete;
  ~ThreadPeak() { stop(); }
  // The peak, the sampling thread itself not counted.
  int stop() {
    if (sampler_.joinable()) {
      done_.store(true);
      sampler_.join();
    }
    return peak_.load() - 1;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<int> peak_{0};
  std::thread sampler_;
};

constexpr int kBusyProcessors = 2;

// Runs `measure` in a child process.
ChildRun in_child(const std::function<Figures()>& measure) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    Figures figures;
    {
      ThreadPeak peak;
      figures = measure();
      figures.peak_threads = peak.stop();
    }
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
  const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
  return {figures, usage.ru_maxrss / 1024, cpu(usage.ru_utime) + cpu(usage.ru_stime)};
}

Figures decode_only(const std::string& path) {
  const auto start = Clock::now();
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  const int step = ov::sampling_step(capture.get(cv::CAP_PROP_FPS));
  int sampled = 0;
  (void)ov::read_sampled_frames(capture, step, [&](ov::WorkerFrame) -> ov::Result<void> {
    ++sampled;
    return {};
  });
  return {seconds_since(start), static_cast<double>(sampled), 0};
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void add(std::atomic<double>& sum, double value) {
  double seen = sum.load();
  while (!sum.compare_exchange_weak(seen, seen + value)) {
  }
}

// The real worker body, noting when its sessions are ready (the latest of all workers is the pool's
// start-up) and how busy its thread was from then on. Each analysis runs in its own child, so one set
// of counters per process is enough.
std::atomic<double> g_sessions_ready{0};
std::atomic<double> g_worker_cpu{0};
std::atomic<double> g_worker_wall{0};
std::atomic<int> g_workers_done{0};

ov::Result<void> timed_pose_worker(Clock::time_point start, const ov::AppHandlePtr& app, ov::PoseModel model,
                                   ov::Receiver<ov::WorkerFrame>& frames, ov::Sender<ov::FrameResult>& results) {
  auto sessions = ov::open_pose_sessions(*app, *model);
  if (!sessions) return sessions.error();
  const double ready = seconds_since(start);
  double seen = g_sessions_ready.load();
  while (ready > seen && !g_sessions_ready.compare_exchange_weak(seen, ready)) {
  }
  const double cpu_at_ready = thread_cpu_seconds();
  auto served = ov::serve_pose_frames(*sessions, frames, results);
  add(g_worker_cpu, thread_cpu_seconds() - cpu_at_ready);
  add(g_worker_wall, seconds_since(start) - ready);
  ++g_workers_done;
  return served;
}

Figures analysis(const fs::path& resources, const std::string& path, const ov::WorkerBody& worker_body) {
  const auto start = Clock::now();
  auto app = std::make_shared<TimingAppHandle>(resources, start);
  ov::AnalysisTimes times;
  const ov::WorkerBody body = worker_body ? worker_body
                                          : ov::WorkerBody([start](const ov::AppHandlePtr& a, ov::PoseModel m,
                                                                   ov::Receiver<ov::WorkerFrame>& f,
                                                                   ov::Sender<ov::FrameResult>& r) {
                                              return timed_pose_worker(start, a, std::move(m), f, r);
                                            });
  auto results = ov::analyse_video_frames(app, path, body, &times);
  if (!results) {
    std::fprintf(stderr, "analysis failed: %s\n", results.error().message.c_str());
    _exit(1);
  }
  const auto end = Clock::now();
  const double reader_cpu = thread_cpu_seconds();
  std::size_t people = 0;
  for (const auto& r : *results) people += r.labels[0] != "no_person";
  Figures figures{std::chrono::duration<double>(end - start).count(), static_cast<double>(results->size()),
                  static_cast<double>(people), app->first_progress(),
                  std::chrono::duration<double>(end - times.reading_ended).count(), g_sessions_ready.load()};
  // The workers have their stop messages: wait for their counts (they end at once).
  const auto workers = ov::pose_worker_count(ov::available_processors());
  while (!worker_body && g_workers_done.load() < static_cast<int>(workers) && seconds_since(end) < 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  figures.worker_cpu = g_worker_cpu.load();
  figures.worker_wall = g_worker_wall.load();
  figures.reader_cpu = reader_cpu;
  figures.process_cpu = process_cpu_seconds();
  return figures;
}

// The same reading loop with one worker: the real worker body on a pool built by hand.
Figures single_worker_analysis(const ov::AppHandlePtr& app, const std::string& path) {
  const auto start = Clock::now();
  auto model = ov::read_model(*app, ov::kPoseModelFile);
  auto [frame_tx, frame_rx] = ov::channel<ov::WorkerFrame>();
  auto [result_tx, result_rx] = ov::channel<ov::FrameResult>();
  auto end = std::make_shared<ov::WorkerEnd>();
  std::vector<ov::PoseWorker> pool;
  pool.emplace_back(std::move(frame_tx), std::move(result_rx), end);
  std::thread worker(ov::pose_worker_main, app, std::make_shared<ov::onnx::SharedModel>(std::move(*model)),
                     std::move(frame_rx), std::move(result_tx),
                     ov::WorkerBody(ov::run_pose_worker), end);
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  const int step = ov::sampling_step(capture.get(cv::CAP_PROP_FPS));
  ov::ReadingCollection collection(pool, nullptr, std::nullopt);
  auto handed = ov::read_sampled_frames(capture, step, [&](ov::WorkerFrame frame) {
    return collection.hand_over(0, std::move(frame));
  });
  if (!handed) _exit(1);
  auto results = ov::collect_results(pool, *handed, nullptr);
  (void)ov::stop_pose_workers(pool);
  worker.join();
  return {seconds_since(start), results ? static_cast<double>(results->size()) : 0, 0};
}

// Pose model alone: convert, resize, run, read the output, over the clip's first sampled frames.
Figures pose_inference(const ov::AppHandlePtr& app, const std::string& path, int threads) {
  auto model = app->read_file(*app->resource_dir() / "models/yolov8n-pose.onnx");
  // Prepared as the pool prepares it, so the session is the one the workers run.
  auto prepared = ov::onnx::PreparedModel::prepare(*model);
  if (!prepared) _exit(1);
  auto settings = ov::onnx::SharedModel::kSessionSettings;
  settings.intra_op_threads = threads;
  auto session = ov::onnx::Session::from_prepared(*prepared, settings);
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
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

struct Clip {
  int width, height, seconds;
  bool details;  // the short clips also get the trivial-body, one-worker and per-frame rows
};

// The figures of one clip for the closing table.
struct Row {
  std::string clip;
  double decode = 0, analysis = 0, cpu = 0, fill = 0, startup = 0, threads = 0;
  double busy_decode = 0, busy_analysis = 0, busy_cpu = 0;  // with two processors kept busy
  long peak_mib = 0;
};

Row bench_clip(const fs::path& clip, const Clip& c) {
  auto app = std::make_shared<ov::testing::RecordingAppHandle>(OV_RUNTIME_DIR);
  const auto trivial = ov::testing::echo_body([](const ov::WorkerFrame&) { return std::string("no_detection"); });
  const fs::path placeholder = ov::testing::placeholder_resources("bench");
  const std::string path = clip.string();

  const auto [decode, decode_mem, decode_cpu] = in_child([&] { return decode_only(path); });
  double load = 0;
  (void)getloadavg(&load, 1);
  const auto [full, full_mem, full_cpu] = in_child([&] { return analysis(OV_RUNTIME_DIR, path, {}); });
  ChildRun busy_decode, busy_full;
  {
    const ov::bench::BusyProcessors busy(kBusyProcessors);
    busy_decode = in_child([&] { return decode_only(path); });
  }
  {
    const ov::bench::BusyProcessors busy(kBusyProcessors);
    busy_full = in_child([&] { return analysis(OV_RUNTIME_DIR, path, {}); });
  }

  const auto processors = ov::available_processors();
  const auto workers = ov::pose_worker_count(processors);
  const double fill = full.seconds / (full_cpu / processors.value_or(1));
  std::printf("\n%dx%d, %d s at 30 fps (H.264), %zu pose workers on %u processors (load average %.1f before)\n",
              c.width, c.height, c.seconds, workers, processors.value_or(1), load);
  std::printf("  decode only (read/grab pattern)   %7.2f s   %4.0f frames read            peak %5ld MiB   cpu %6.1f s\n",
              decode.seconds, decode.frames, decode_mem, decode_cpu);
  std::printf("  analysis, real models, pool       %7.2f s   %.2fx decode only, %.3fx video duration, "
              "%.1f sampled frames/s, person in %.0f of %.0f   peak %5ld MiB   cpu %6.1f s   threads %.0f\n",
              full.seconds, full.seconds / decode.seconds, full.seconds / c.seconds, full.frames / full.seconds,
              full.extra, full.frames, full_mem, full_cpu, full.peak_threads);
  std::printf("    analysis / (cpu / %u processors) %.2f, sessions of every worker ready after %.2f s, "
              "first progress event after %.2f s (%.0f %% of the run), drain after reading %.2f s\n",
              processors.value_or(1), fill, full.startup, full.first_progress,
              100 * full.first_progress / full.seconds, full.drain);
  std::printf("    processor time: workers %.1f s after their start-up (their threads busy %.0f %% of that time), "
              "reading thread %.1f s (busy %.0f %% of the analysis), sessions start-up, decoder threads and the rest %.1f s\n",
              full.worker_cpu, 100 * full.worker_cpu / full.worker_wall, full.reader_cpu,
              100 * full.reader_cpu / full.seconds, full.process_cpu - full.worker_cpu - full.reader_cpu);
  std::printf("  with %d processors kept busy: decode only %.2f s (cpu %.1f s); analysis %.2f s, %.2fx decode only "
              "at rest, %.2fx decode only beside the same load   peak %5ld MiB   cpu %6.1f s   threads %.0f\n",
              kBusyProcessors, busy_decode.figures.seconds, busy_decode.cpu_seconds, busy_full.figures.seconds,
              busy_full.figures.seconds / decode.seconds, busy_full.figures.seconds / busy_decode.figures.seconds,
              busy_full.peak_mib, busy_full.cpu_seconds, busy_full.figures.peak_threads);
  Row row{std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.seconds) + " s",
          decode.seconds, full.seconds, full_cpu, fill, full.startup, full.peak_threads,
          busy_decode.figures.seconds, busy_full.figures.seconds, busy_full.cpu_seconds, full_mem};
  if (!c.details) return row;

  const auto [skeleton, skeleton_mem, skeleton_cpu] = in_child([&] { return analysis(placeholder, path, trivial); });
  const auto [single, single_mem, single_cpu] = in_child([&] { return single_worker_analysis(app, path); });
  const auto [pose_default, pose_default_mem, pose_default_cpu] = in_child([&] { return pose_inference(app, path, 0); });
  const auto [pose_one, pose_one_mem, pose_one_cpu] = in_child([&] { return pose_inference(app, path, 1); });
  std::printf("  analysis, trivial worker body     %7.2f s   %.2fx decode only           peak %5ld MiB   cpu %6.1f s\n",
              skeleton.seconds, skeleton.seconds / decode.seconds, skeleton_mem, skeleton_cpu);
  std::printf("  analysis, real models, 1 worker   %7.2f s   pool speed-up %.2fx          peak %5ld MiB   cpu %6.1f s\n",
              single.seconds, single.seconds / full.seconds, single_mem, single_cpu);
  // The whole child's processor time: with default threads it shows what the session's own pool costs.
  std::printf("  pose session per frame, default threads  %6.1f ms   (%.0f frames)        peak %5ld MiB   cpu %6.1f s\n",
              1000 * pose_default.seconds / pose_default.frames, pose_default.frames, pose_default_mem,
              pose_default_cpu);
  std::printf("  pose session per frame, one thread       %6.1f ms                       peak %5ld MiB   cpu %6.1f s\n",
              1000 * pose_one.seconds / pose_one.frames, pose_one_mem, pose_one_cpu);
  return row;
}

// The clip from the cache folder, made first when it is not there (written aside, then renamed, so
// an interrupted run leaves no half clip behind).
bool cached_clip(const fs::path& clip, const Clip& c, const fs::path (&people)[4]) {
  if (fs::exists(clip)) return true;
  std::printf("making %s (once)...\n", clip.c_str());
  std::fflush(stdout);
  std::vector<ov::testing::ClipSegment> segments;
  for (int s = 0; s < c.seconds; s += 5) {
    segments.push_back({people[(s / 5) % 4], static_cast<double>(std::min(5, c.seconds - s))});
  }
  const fs::path partial = clip.string() + ".part.mp4";
  if (!ov::testing::write_photo_clip(partial, c.width, c.height, segments)) return false;
  fs::rename(partial, clip);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "all";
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
  std::vector<Clip> clips;
  if (which == "short" || which == "all") clips.insert(clips.end(), {{1280, 720, 60, true}, {1920, 1080, 60, true}});
  if (which == "long" || which == "all") clips.insert(clips.end(), {{1280, 720, 600, false}, {1920, 1080, 600, false}});
  if (which == "4k" || which == "all") clips.push_back({3840, 2160, 30, false});
  if (which == "8k" || which == "all") clips.push_back({7680, 4320, 10, false});
  if (clips.empty()) {
    std::fprintf(stderr, "usage: bench_analysis [short|long|4k|8k|all] [photo_dir]\n");
    return 2;
  }
  const fs::path dir = OV_BENCH_CLIP_DIR;
  fs::create_directories(dir);
  std::vector<Row> rows;
  for (const auto& c : clips) {
    const auto clip = dir / ("people-" + std::to_string(c.width) + "x" + std::to_string(c.height) + "-" +
                             std::to_string(c.seconds) + "s.mp4");
    if (!cached_clip(clip, c, people)) {
      std::fprintf(stderr, "cannot write %s\n", clip.c_str());
      return 1;
    }
    rows.push_back(bench_clip(clip, c));
  }
  const unsigned processors = ov::available_processors().value_or(1);
  std::printf("\n| clip | decode only | analysis | ÷ decode only | processor time | analysis / (processor time / %u) "
              "| threads | session start-up | peak | %d busy: decode only | %d busy: analysis | %d busy: ÷ decode only "
              "at rest | %d busy: processor time |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|\n",
              processors, kBusyProcessors, kBusyProcessors, kBusyProcessors, kBusyProcessors);
  for (const auto& r : rows) {
    std::printf("| %s | %.2f s | %.2f s | %.2f | %.1f s | %.2f | %.0f | %.2f s | %ld MiB | %.2f s | %.2f s | %.2f | %.1f s |\n",
                r.clip.c_str(), r.decode, r.analysis, r.analysis / r.decode, r.cpu, r.fill, r.threads, r.startup,
                r.peak_mib, r.busy_decode, r.busy_analysis, r.busy_analysis / r.decode, r.busy_cpu);
  }
  return 0;
}
