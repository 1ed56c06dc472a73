#include "extract.h"

#include <sys/stat.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "feedback.h"
#include "presentation.h"
#include "stream_duration.h"

namespace ov {
namespace {

// Frames a worker may have waiting in its queue during an upload analysis: the reader waits beyond
// this, so a long video never piles up its decoded frames in memory.
constexpr std::size_t kFramesQueuedPerWorker = 4;

// Only a regular file (or a link to one) is opened: FFmpeg's open blocks for ever on a named pipe
// nobody writes to, and a folder or a device is no video either. A name that does not exist is left
// to OpenCV, which yields no frames for it.
Result<void> check_openable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (S_ISREG(info.st_mode)) return {};
  const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                     : S_ISFIFO(info.st_mode) ? "a named pipe"
                     : S_ISSOCK(info.st_mode) ? "a socket"
                     : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                       : "not a regular file";
  return make_error("\"" + path + "\" is " + kind + ", not a video file");
}

Result<cv::VideoCapture> open_capture(const std::string& path) {
  // OpenCV takes a C string: a NUL inside the path would silently open another file.
  if (path.find('\0') != std::string::npos) return make_error("the path contains a NUL character");
  if (auto openable = check_openable(path); !openable) return openable.error();
  try {
    return cv::VideoCapture(path, cv::CAP_ANY);
  } catch (const cv::Exception& e) {
    return make_error(std::string("OpenCV: ") + e.what());
  }
}

// int(fps) truncated toward zero and saturated at the 32-bit limits; NaN gives 0.
std::int32_t saturating_int32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

// The file name with its extension; both separators count.
Result<std::string> file_title(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path + "/") {
    if (c == '/' || c == '\\') {
      if (!current.empty() && current != ".") parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  const bool drive_only = parts.size() == 1 && parts[0].size() == 2 && parts[0][1] == ':';
  if (parts.empty() || parts.back() == ".." || drive_only) {
    return make_error("the path \"" + path + "\" has no file name");
  }
  return parts.back();
}

Result<u128> now_millis() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return make_error("the system clock is set before 1970");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return static_cast<u128>(seconds.count()) * 1000 + static_cast<u128>(nanos.count() / 1'000'000);
}

// A failed analysis is reported on stderr and to the page, which otherwise waits for results forever.
void report_failure(const AppHandle& app, const std::string& message) {
  std::fprintf(stderr, "video analysis failed: %s\n", message.c_str());
  (void)app.emit(kErrorEvent, json_string(message));
}

}  // namespace

std::int32_t sampling_step(double fps) {
  const std::int32_t quotient = saturating_int32(fps) / 5;
  return quotient < 1 ? 1 : quotient;
}

void spawn_processing_thread(AppHandlePtr app, std::string path) {
  std::thread([app = std::move(app), path = std::move(path)]() mutable {
    // A failure stays with this thread, even one that arrives as an exception (out of memory).
    try {
      run_video_analysis(app, std::move(path));
    } catch (const std::exception& e) {
      report_failure(*app, e.what());
    }
  }).detach();
}

void run_video_analysis(AppHandlePtr app, std::string path, const WorkerBody& body) {
  if (auto sent = app->emit(kNavigateEvent, navigate_payload("results")); !sent) {
    return report_failure(*app, sent.error().message);
  }
  auto results = analyse_video_frames(app, path, body);
  if (!results) return report_failure(*app, results.error().message);

  auto summary = build_feedback(*results);
  auto date = now_millis();
  if (!date) return report_failure(*app, date.error().message);
  auto title = file_title(path);
  if (!title) return report_failure(*app, title.error().message);

  Presentation record;
  record.feedback = std::move(summary.feedback);
  record.detections = std::move(summary.detections);
  record.date = *date;
  record.version = app->version();
  record.length = results->size();
  record.video_path = path;
  record.title = *title;
  record.entry = *title + "-" + decimal(*date);
  if (auto sent = app->emit(kResultsEvent, to_json(record)); !sent) {
    std::fprintf(stderr, "video analysis: the results cannot be sent: %s\n", sent.error().message.c_str());
  }
}

Result<std::vector<FrameResult>> analyse_video_frames(const AppHandlePtr& app, const std::string& path,
                                                       const WorkerBody& body) {
  auto opened = open_capture(path);
  if (!opened) return opened.error();
  cv::VideoCapture& capture = *opened;

  try {
    const std::int32_t step = sampling_step(capture.get(cv::CAP_PROP_FPS));
    auto spawned = spawn_pose_workers(app, body, kFramesQueuedPerWorker);
    if (!spawned) return spawned.error();
    auto& workers = *spawned;

    auto passes = read_sampled_frames(capture, step, [&](WorkerFrame frame) {
      auto& worker = workers[static_cast<std::size_t>(frame.frame_number / step) % workers.size()];
      return send_frame(worker, std::move(frame));
    });
    if (!passes) return passes.error();
    capture.release();

    const auto expected = static_cast<std::uint64_t>(*passes / step);
    auto results = collect_results(workers, expected, app);
    if (!results) return results.error();
    if (auto stopped = stop_pose_workers(workers); !stopped) return stopped.error();
    return results;
  } catch (const cv::Exception& e) {
    return make_error(std::string("OpenCV: ") + e.what());
  }
}

Result<std::int32_t> read_sampled_frames(cv::VideoCapture& capture, std::int32_t step,
                                         const std::function<Result<void>(WorkerFrame)>& sample) {
  // A sampled pass reads a frame and then grabs the next one, so samples lie step + 1 frames apart
  // while their numbers count passes; only an empty read ends the video, a failed grab does not.
  try {
    std::int32_t i = 0;
    for (;; ++i) {
      if (i % step == 0) {
        cv::Mat image;
        capture.read(image);
        if (image.empty()) return i;
        if (auto handed = sample(WorkerFrame{std::move(image), i}); !handed) return handed.error();
      }
      capture.grab();
    }
  } catch (const cv::Exception& e) {
    return make_error(std::string("OpenCV: ") + e.what());
  }
}

namespace {

// OpenCV's frame count is the stream's own when it lies within a second (or 1 %) of the stream's
// length; then the answer is exactly frames / fps, 600.0 s included.
bool agree(double a, double b) { return std::fabs(a - b) <= std::max(1.0, 0.01 * std::max(a, b)); }

}  // namespace

Result<bool> is_long_video(const std::string& path) {
  constexpr double kLongSeconds = 600.0;
  auto opened = open_capture(path);
  if (!opened) return opened.error();
  double fps = 0;
  double frames = 0;
  try {
    fps = opened->get(cv::CAP_PROP_FPS);
    frames = opened->get(cv::CAP_PROP_FRAME_COUNT);
    opened->release();
  } catch (const cv::Exception& e) {
    return make_error(std::string("OpenCV: ") + e.what());
  }
  const double counted = frames / fps;
  // OpenCV's count is missing or negative without a duration in the header (raw H.264, streamed
  // Matroska/WebM), and is taken from the whole file's duration where the container keeps no count of
  // its own (a long audio track, files joined with cat): the video stream's own length decides then.
  auto stream = video_stream_seconds(path, fps, kLongSeconds);
  if (!stream || !stream->has_value()) return counted > kLongSeconds;  // NaN compares false
  const double own = **stream;
  const bool count_known = std::isfinite(frames) && frames > 0 && std::isfinite(fps) && fps > 0;
  if (count_known && agree(counted, own)) return counted > kLongSeconds;
  return own > kLongSeconds;
}

}  // namespace ov
