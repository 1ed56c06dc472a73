// Camera-session figures with a 640x480 source through the camera file seam; nothing is asserted.
//
//   build/bin/bench_camera [seconds=10] [trivial]
//
// One session with the real pose models: `seconds` of preview, then `seconds` of recording (H.264
// writing and every sixth frame to the pose workers), then "stop". A reader takes preview frames at the
// record page's pace (every 1000/30 ms). Printed per phase: the pass period (mean, worst and how many
// passes took over 53 ms, from the wake-ups of the passes that read consecutive frames), the spacing
// of the moments of capture (which also moves with the recording's write, made before the read in each
// pass), the preview frames delivered per second, and the delay from a frame's capture to the request
// that takes it (mean and worst). With "trivial" the workers answer at once without the models, which shows what the pose
// inference running beside the camera thread costs the pass. Then the recorder's release after 50
// frames, as the end of the program waits for it when the window is closed while recording: at rest and
// beside as many spinning processes as there are processors.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "busy_processors.h"
#include "camera.h"
#include "extract.h"
#include "recording_app_handle.h"
#include "threading.h"
#include "test_videos.h"
#include "test_workers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr auto kPagePace = std::chrono::microseconds(1'000'000 / 30);

// A 640x480 clip with something moving in it, so the encoder has real work.
bool write_source(const fs::path& path, int frames) {
  cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 20.0, cv::Size(640, 480));
  if (!writer.isOpened()) return false;
  for (int i = 0; i < frames; ++i) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(60, 90, 120));
    cv::circle(frame, cv::Point(40 + (i * 7) % 560, 240), 60, cv::Scalar(200, 180, 40), cv::FILLED);
    cv::putText(frame, std::to_string(i), cv::Point(20, 60), cv::FONT_HERSHEY_SIMPLEX, 2.0, cv::Scalar(255, 255, 255), 3);
    writer.write(frame);
  }
  return true;
}

struct Phase {
  std::vector<Clock::time_point> pass_started;
  std::vector<Clock::time_point> captured;
  std::vector<double> delays_ms;
  Clock::time_point start;
  Clock::time_point end;
};

std::vector<double> spacing_ms(const std::vector<Clock::time_point>& moments) {
  std::vector<double> spacing;
  for (std::size_t i = 1; i < moments.size(); ++i) spacing.push_back(Millis(moments[i] - moments[i - 1]).count());
  return spacing;
}

void print(const char* name, const Phase& phase) {
  const auto periods = spacing_ms(phase.pass_started);
  const auto captures = spacing_ms(phase.captured);
  auto mean = [](const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
  };
  auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
  const double seconds = std::chrono::duration<double>(phase.end - phase.start).count();
  const auto late = std::count_if(periods.begin(), periods.end(), [](double p) { return p > 53.0; });
  std::printf("%-10s pass period mean %6.2f ms, worst %6.2f ms, %ld of %zu over 53 ms | capture spacing worst %6.2f ms | preview %5.1f frames/s | capture to request mean %5.1f ms, worst %5.1f ms\n",
              name, mean(periods), worst(periods), static_cast<long>(late), periods.size(), worst(captures),
              static_cast<double>(phase.captured.size()) / seconds, mean(phase.delays_ms), worst(phase.delays_ms));
}

// Takes frames at the page's pace for `length`, as the record page's "request" does.
Phase read_like_the_page(ov::Receiver<ov::CaptureFrame>& frames, std::chrono::seconds length) {
  Phase phase;
  phase.start = Clock::now();
  auto next = phase.start;
  while (Clock::now() - phase.start < length) {
    std::optional<ov::CaptureFrame> frame;
    if (frames.try_recv(frame) == ov::RecvStatus::Value) {
      if (!frame->error.empty()) {
        std::fprintf(stderr, "the session ended: %s\n", frame->error.c_str());
        break;
      }
      phase.pass_started.push_back(frame->pass_started);
      phase.captured.push_back(frame->captured);
      phase.delays_ms.push_back(Millis(Clock::now() - frame->captured).count());
    }
    next += kPagePace;
    std::this_thread::sleep_until(next);
  }
  phase.end = Clock::now();
  return phase;
}

// The recorder's release as the program's way out meets it: `frames` written (the encoder still holds
// most of the last ones), then the time release() takes to flush them and write the index. The
// fastest and slowest of `runs`.
struct ReleaseTimes {
  double fastest_ms = 0;
  double slowest_ms = 0;
};

ReleaseTimes recorder_release(const fs::path& source, const fs::path& dir, int frames, int runs) {
  std::vector<cv::Mat> pictures;
  cv::VideoCapture capture(source.string());
  for (cv::Mat picture; static_cast<int>(pictures.size()) < frames && capture.read(picture);) pictures.push_back(picture.clone());
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    ov::SessionRecorder recorder;
    const auto file = dir / ("release-" + std::to_string(run) + ".mp4");
    {
      // The writer shares its encoder with its copies: this one goes before the release is timed.
      cv::VideoWriter writer(file.string(), cv::VideoWriter::fourcc('A', 'V', 'C', '1'), ov::kRecordingFps,
                             cv::Size(640, 480));
      if (!writer.isOpened() || !recorder.replace(std::move(writer))) return {};
    }
    for (const auto& picture : pictures) recorder.write(picture);
    const auto start = Clock::now();
    recorder.release();
    times.push_back(Millis(Clock::now() - start).count());
  }
  return {*std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end())};
}

void print_release(int frames, const char* name, const ReleaseTimes& times) {
  std::printf("recorder release after %d frames, %-28s %6.1f to %6.1f ms\n", frames, name, times.fastest_ms,
              times.slowest_ms);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const auto dir = ov::testing::scratch_dir("bench-camera");
  const auto source = dir / "camera.avi";
  if (!write_source(source, (2 * seconds + 5) * 20)) {
    std::fprintf(stderr, "cannot write the source clip\n");
    return 1;
  }
  ::setenv(ov::kTestCameraFileVariable, source.c_str(), 1);

  const bool trivial = argc > 2 && std::string(argv[2]) == "trivial";
  auto app = std::make_shared<ov::testing::RecordingAppHandle>(
      trivial ? ov::testing::placeholder_resources("bench-camera") : fs::path(OV_RUNTIME_DIR));
  auto started = trivial ? ov::start_camera_capture(app, dir.string(), ov::testing::echo_body([](const ov::WorkerFrame&) {
                             return std::string("no_detection");
                           }))
                         : ov::start_camera_capture(app, dir.string());
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  std::printf("camera session, 640x480 source, %s workers, %d s per phase, page asks every %.1f ms\n",
              trivial ? "trivial" : "real pose", seconds, Millis(kPagePace).count());
  const auto preview = read_like_the_page(started->frames, std::chrono::seconds(seconds));
  started->commands.send(std::string("record"));
  const auto recording = read_like_the_page(started->frames, std::chrono::seconds(seconds));
  started->commands.send(std::string("stop"));
  print("preview", preview);
  print("recording", recording);

  const auto stop = Clock::now();
  while (app->event_names().size() < 2 && Clock::now() - stop < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("stop to \"processing-results\": %.2f s (2.5 s of it the fixed pause)\n",
              std::chrono::duration<double>(Clock::now() - stop).count());

  // What the end of the program waits for when the window is closed during a recording.
  constexpr int kReleaseFrames = 50;
  constexpr int kReleaseRuns = 5;
  print_release(kReleaseFrames, "at rest:", recorder_release(source, dir, kReleaseFrames, kReleaseRuns));
  const auto processors = static_cast<int>(ov::available_processors().value_or(1));
  {
    const ov::bench::BusyProcessors busy(processors);
    char name[64];
    std::snprintf(name, sizeof name, "beside %d busy processes:", processors);
    print_release(kReleaseFrames, name, recorder_release(source, dir, kReleaseFrames, kReleaseRuns));
  }
  return 0;
}
