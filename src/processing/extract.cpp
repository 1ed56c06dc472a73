#include "extract.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "capture_open.h"
#include "feedback.h"
#include "last_handler.h"
#include "numeric.h"
#include "presentation.h"
#include "stream_duration.h"
#include "utf8.h"

namespace ov {
namespace {

// Only an existing regular file (or a link to one) reaches FFmpeg, which would read "pipe:0" from the
// program's standard input, and whose open blocks for ever on a named pipe nobody writes to. FFmpeg
// gets the absolute path: it takes a relative name that begins "word:" for a protocol (pipe:, http:)
// even when a file has it.
Result<std::string> video_file_path(const std::string& path) {
  // OpenCV takes a C string: a NUL inside the path would silently open another file.
  if (path.find('\0') != std::string::npos) return make_error("the path contains a NUL character", error_code::kCannotOpen);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      return make_error("\"" + path + "\" is not a video file: it does not exist", error_code::kCannotOpen);
    }
    return make_error("\"" + path + "\" cannot be opened as a video file: " + std::strerror(error),
                      error_code::kCannotOpen);
  }
  if (!S_ISREG(info.st_mode)) {
    const char* kind = S_ISDIR(info.st_mode)    ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a named pipe"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                         : "not a regular file";
    return make_error("\"" + path + "\" is " + kind + ", not a video file", error_code::kNotAVideo);
  }
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) {
    return make_error("\"" + path + "\" cannot be opened as a video file: " + error.message(),
                      error_code::kCannotOpen);
  }
  return absolute.string();
}

// A failure OpenCV reported, of kind `code`; memory it could not have (a frame's buffer) is no fault
// of the file, whatever the step.
Error opencv_error(const cv::Exception& e, const char* code = error_code::kOther) {
  const bool out_of_memory = e.code == cv::Error::StsNoMem;
  Error error = make_error(std::string("OpenCV: ") + e.what(), out_of_memory ? error_code::kOther : code);
  error.out_of_memory = out_of_memory;
  return error;
}

// Opens a path that video_file_path gave.
Result<cv::VideoCapture> open_capture(const std::string& file) {
  try {
    return open_video_file(file);
  } catch (const cv::Exception& e) {
    return opencv_error(e, error_code::kCannotOpen);
  }
}

// A failed analysis is reported on stderr and to the page, which otherwise waits for results forever.
void report_failure(const AppHandle& app, const Error& error) {
  std::fprintf(stderr, "video analysis failed: %s\n", error.message.c_str());
  (void)app.emit(kErrorEvent, error_payload(error));
}

// What OpenCV could not open as a video: a file that cannot be read at all (gone, no permission) is
// told apart from one that can be read but holds no video.
Error unopened_video(const std::string& path) {
  if (::access(path.c_str(), R_OK) != 0) {
    return make_error("the video file cannot be read: " + std::string(std::strerror(errno)), error_code::kCannotOpen);
  }
  return make_error("the file cannot be opened as a video", error_code::kNotAVideo);
}

// Reads and grabs that fail in a row before the reading loop takes the video for ended: far more than
// a damaged frame or a pause in the picture fails, and few enough that the end costs nothing.
constexpr int kFailuresAtTheEnd = 300;

// The samples a video of `frames` frames gives: ceil(frames / (step + 1)); none for a count that is
// missing, negative or absurd (some containers carry none and report 0 or less).
std::optional<std::uint64_t> expected_samples(double frames, std::int32_t step) {
  if (!(frames >= 1.0 && frames < 1e12)) return std::nullopt;
  const auto count = static_cast<std::uint64_t>(frames);
  const auto period = static_cast<std::uint64_t>(step) + 1;
  return (count + period - 1) / period;
}

}  // namespace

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

std::int32_t sampling_step(double fps) {
  const std::int32_t quotient = saturating_int32(fps) / 5;
  return quotient < 1 ? 1 : quotient;
}

void spawn_processing_thread(AppHandlePtr app, std::string path) {
  // Built before it is needed: where the memory is exhausted no report can be built any more, and
  // without an event the page would wait for results for ever.
  std::string out_of_memory = error_payload(make_error(std::string(kOutOfMemory)));
  std::thread([app = std::move(app), path = std::move(path), out_of_memory = std::move(out_of_memory)]() mutable {
    // A failure stays with this thread, even one that arrives as an exception (out of memory).
    const bool reported = run_to_the_end(
        "", [&] { run_video_analysis(app, std::move(path)); }, [&](const Error& error) { report_failure(*app, error); });
    if (reported) return;
    try {
      (void)app->emit(kErrorEvent, std::move(out_of_memory));
    } catch (...) {
      // The page cannot be reached at all; stderr already has the failure.
    }
  }).detach();
}

void run_video_analysis(AppHandlePtr app, std::string path, const WorkerBody& body) {
  if (auto sent = app->emit(kNavigateEvent, navigate_payload("results")); !sent) {
    return report_failure(*app, sent.error());
  }
  // The record carries the path as JSON text: a name that is not UTF-8 could never reach the page, so
  // it is refused before minutes of reading instead of after.
  if (!is_utf8(path)) {
    return report_failure(*app, make_error("the file name is not valid UTF-8 text; rename the file and choose it again",
                                           error_code::kInvalidFileName));
  }
  auto results = analyse_video_frames(app, path, body);
  if (!results) return report_failure(*app, results.error());

  auto summary = build_feedback(*results);
  auto date = wall_clock_now();
  if (!date) return report_failure(*app, date.error());
  auto title = file_title(path);
  if (!title) return report_failure(*app, title.error());

  const Presentation record = make_presentation({.feedback = std::move(summary.feedback),
                                                 .detections = std::move(summary.detections),
                                                 .date = *date,
                                                 .version = app->version(),
                                                 .length = results->size(),
                                                 .video_path = path,
                                                 .title = std::move(*title)});
  // A record the page cannot take must still end the page's wait.
  if (auto sent = app->emit(kResultsEvent, to_json(record)); !sent) {
    return report_failure(*app, make_error("the results cannot be sent to the page: " + sent.error().message));
  }
}

Result<std::vector<FrameResult>> analyse_video_frames(const AppHandlePtr& app, const std::string& path,
                                                       const WorkerBody& body, AnalysisTimes* times) {
  auto file = video_file_path(path);
  if (!file) return file.error();
  auto opened = open_capture(*file);
  if (!opened) return opened.error();
  cv::VideoCapture& capture = *opened;

  try {
    const std::int32_t step = sampling_step(capture.get(cv::CAP_PROP_FPS));
    const auto estimated = expected_samples(capture.get(cv::CAP_PROP_FRAME_COUNT), step);
    const bool opened_as_video = capture.isOpened();
    auto spawned = spawn_pose_workers(app, body);
    if (!spawned) return spawned.error();
    auto& workers = *spawned;

    ReadingCollection collection(workers, app, estimated);
    auto handed = read_sampled_frames(capture, step, [&](WorkerFrame frame) {
      const auto index = static_cast<std::size_t>(frame.frame_number / step) % workers.size();
      return collection.hand_over(index, std::move(frame));
    });
    if (!handed) return handed.error();
    capture.release();
    if (times) times->reading_ended = std::chrono::steady_clock::now();

    const std::uint64_t expected = *handed;
    if (expected == 0) {
      // Nothing to analyse is no presentation: a record of length 0 would grade an empty talk.
      if (!opened_as_video) return unopened_video(path);
      return make_error("the video holds no frame that can be decoded", error_code::kNotAVideo);
    }
    auto results = collect_results(workers, expected, collection.progress());
    if (!results) return results.error();
    if (auto stopped = stop_pose_workers(workers); !stopped) return stopped.error();
    return results;
  } catch (const cv::Exception& e) {
    return opencv_error(e);
  }
}

Result<std::uint64_t> read_sampled_frames(cv::VideoCapture& capture, std::int32_t step,
                                          const std::function<Result<void>(WorkerFrame)>& sample) {
  // A sampled pass reads a frame and then grabs the next one, so samples lie step + 1 frames apart
  // while their numbers count passes. A read or grab that fails now and then does not end the video
  // or shift the samples: a frame that does not decode fails one, and a picture that pauses while the
  // sound runs on fails a grab (OpenCV gives up after 512 packets of other streams in a row), and the
  // frames after them decode again. Only the end of the file fails every read and grab; a long run of
  // failures ends the loop there, also for a file with an absurd frame rate (step 429,496,729), whose
  // pass counter would otherwise spin for minutes through failed grabs.
  try {
    std::uint64_t handed = 0;
    int failures = 0;  // in a row
    for (std::int32_t i = 0;; ++i) {
      if (i % step == 0) {
        cv::Mat image;
        capture.read(image);
        if (image.empty()) {
          if (++failures >= kFailuresAtTheEnd) return handed;
        } else {
          failures = 0;
          if (auto handed_on = sample(WorkerFrame{std::move(image), i}); !handed_on) return handed_on.error();
          ++handed;
        }
      }
      if (capture.grab()) {
        failures = 0;
      } else if (++failures >= kFailuresAtTheEnd) {
        return handed;
      }
      if (i == std::numeric_limits<std::int32_t>::max()) {
        return make_error("the video has more frames than the pass counter can number");
      }
    }
  } catch (const cv::Exception& e) {
    return opencv_error(e);
  }
}

namespace {

// OpenCV's frame count is the stream's own when it lies within a second (or 1 %) of the stream's
// length; then the answer is exactly frames / fps, 600.0 s included.
bool agree(double a, double b) { return std::fabs(a - b) <= std::max(1.0, 0.01 * std::max(a, b)); }

}  // namespace

Result<bool> is_long_video(const std::string& path) {
  constexpr double kLongSeconds = 600.0;
  auto file = video_file_path(path);
  if (!file) return file.error();  // nothing is opened for what is not a file
  auto opened = open_capture(*file);
  if (!opened) return opened.error();
  double fps = 0;
  double frames = 0;
  try {
    fps = opened->get(cv::CAP_PROP_FPS);
    frames = opened->get(cv::CAP_PROP_FRAME_COUNT);
    opened->release();
  } catch (const cv::Exception& e) {
    return opencv_error(e);
  }
  const double counted = frames / fps;
  // OpenCV's count is missing or negative without a duration in the header (raw H.264, streamed
  // Matroska/WebM), and is taken from the whole file's duration where the container keeps no count of
  // its own (a long audio track, files joined with cat): the video stream's own length decides then.
  auto stream = video_stream_seconds(*file, fps, kLongSeconds);
  if (!stream || !stream->has_value()) return counted > kLongSeconds;  // NaN compares false
  const double own = **stream;
  const bool count_known = std::isfinite(frames) && frames > 0 && std::isfinite(fps) && fps > 0;
  if (count_known && agree(counted, own)) return counted > kLongSeconds;
  return own > kLongSeconds;
}

// The camera session.

namespace {

constexpr auto kResultsPause = std::chrono::milliseconds(2500);
// Preview frames not yet taken by the page: only the newest few are worth showing, and a hidden page
// that stops asking must not pile up 1.2 MB frames at 20 a second.
constexpr std::size_t kPreviewFramesKept = 3;
// Every sixth recorded frame is analysed.
constexpr std::int32_t kAnalysisStep = 6;

// How a session ended without a failure.
enum class SessionEnd { Stopped, Cleaned, Replaced, ProgramEnding };

class CameraSession {
 public:
  explicit CameraSession(CameraThreadState state) : state_(std::move(state)) {}

  // The session from opening the camera to the end of "stop", "clean" or a replacement.
  Result<SessionEnd> run();

  // Ends a failed session: camera and file closed first, so what was recorded stays readable, then
  // the reason goes where the page looks for it.
  void report_failure(const Error& error);

 private:
  Result<void> start();
  Result<bool> read_frame(cv::Mat& frame);
  Result<void> record();
  Result<void> flip();
  bool write_kept_frame();
  Result<void> take_frame(const cv::Mat& frame, std::chrono::steady_clock::time_point woke,
                          std::chrono::steady_clock::time_point read_at);
  Result<void> queue_preview(const cv::Mat& frame, std::chrono::steady_clock::time_point woke,
                             std::chrono::steady_clock::time_point read_at);
  Result<void> count_and_hand_out(cv::Mat frame);
  Result<SessionEnd> clean();
  Result<SessionEnd> stop();
  void release_devices();

  CameraThreadState state_;
  cv::VideoCapture capture_;
  std::int32_t camera_index_ = 0;
  // Shared with the program's way out, which closes the file if the program ends mid-recording.
  std::shared_ptr<SessionRecorder> recorder_ = std::make_shared<SessionRecorder>();
  std::optional<ExitWork::Entry> at_exit_;
  bool recording_ = false;
  std::int32_t n_ = 0;  // frames recorded and counted; every kAnalysisStep-th goes to the workers
  // The frame the last pass read, which the next pass writes while recording (see write_kept_frame).
  cv::Mat frame_to_write_;
  std::vector<PoseWorker> workers_;
  bool navigated_ = false;
};

Result<void> CameraSession::start() {
  if (ExitWork* work = state_.app->exit_work()) {
    at_exit_ = work->add("the recording \"" + state_.recording_path + "\", which may not play",
                         [recorder = recorder_](auto deadline) { return recorder->close_for_exit(deadline); });
    if (!at_exit_) return make_error("the program is ending");
  }
  auto opened = open_camera(0);
  if (!opened) return opened.error();
  capture_ = std::move(*opened);
  if (!capture_.isOpened()) {
    return make_error("the camera cannot be opened: it is missing or in use", error_code::kCameraUnavailable);
  }
  auto spawned = spawn_pose_workers(state_.app, state_.body);
  if (!spawned) return spawned.error();
  workers_ = std::move(*spawned);
  return {};
}

// True with a frame; false when the camera delivered none this pass (not opened, or nothing read).
Result<bool> CameraSession::read_frame(cv::Mat& frame) {
  if (!capture_.isOpened()) return false;
  if (!capture_.read(frame)) {
    frame.release();
    return false;
  }
  return true;
}

Result<void> CameraSession::record() {
  auto writer = open_video_writer(capture_, state_.recording_path);
  if (!writer) return writer.error();
  if (!recorder_->replace(std::move(*writer))) return make_error("the program is ending");
  recording_ = true;
  return {};
}

Result<void> CameraSession::flip() {
  capture_.release();
  camera_index_ = camera_index_ == 0 ? 1 : 0;
  auto opened = open_camera(camera_index_);
  if (!opened) return opened.error();
  capture_ = std::move(*opened);
  if (!capture_.isOpened()) {
    return make_error("camera " + std::to_string(camera_index_) + " cannot be opened: it is missing or in use",
                      error_code::kCameraUnavailable);
  }
  return {};
}

// The frame read in the previous pass is written only now, one pass late: a pass that ends with "stop"
// or "clean" returns before it counts its frame, and that frame is then never written either, so
// while the camera delivers, the file holds exactly the counted frames. A pass whose camera delivered
// nothing leaves the kept frame in place, and the next pass writes it again. False once the
// program's way out has closed the file.
bool CameraSession::write_kept_frame() {
  if (!recording_ || frame_to_write_.empty()) return true;
  return recorder_->write(frame_to_write_);
}

// One frame that the camera delivered: shown, counted and handed out while recording, and kept for
// the next pass to write.
Result<void> CameraSession::take_frame(const cv::Mat& frame, std::chrono::steady_clock::time_point woke,
                                       std::chrono::steady_clock::time_point read_at) {
  cv::Mat for_workers = frame.clone();
  if (auto queued = queue_preview(for_workers, woke, read_at); !queued) return queued.error();
  cv::Mat to_write = frame.clone();
  frame_to_write_.release();
  if (recording_) {
    if (auto handed = count_and_hand_out(std::move(for_workers)); !handed) return handed.error();
  }
  frame_to_write_ = std::move(to_write);
  return {};
}

Result<void> CameraSession::queue_preview(const cv::Mat& frame, std::chrono::steady_clock::time_point woke,
                                          std::chrono::steady_clock::time_point read_at) {
  auto preview = mat_to_rgba(frame);
  if (!preview) return preview.error();
  preview->captured = read_at;
  preview->pass_started = woke;
  // A page that no longer holds the queue (a later "init") just misses the frame.
  (void)state_.frames.send_keeping_newest(*preview, kPreviewFramesKept);
  return {};
}

// Counts a recorded frame and hands every kAnalysisStep-th to the next worker in turn.
Result<void> CameraSession::count_and_hand_out(cv::Mat frame) {
  if (n_ % kAnalysisStep == 0) {
    auto& worker = workers_[static_cast<std::size_t>(n_ / kAnalysisStep) % workers_.size()];
    if (auto sent = send_frame(worker, WorkerFrame{std::move(frame), n_}); !sent) return sent.error();
  }
  ++n_;
  return {};
}

void CameraSession::release_devices() {
  capture_.release();
  recorder_->release();
}

Result<SessionEnd> CameraSession::clean() {
  if (auto stopped = stop_pose_workers(workers_); !stopped) return stopped.error();
  release_devices();
  return SessionEnd::Cleaned;
}

Result<SessionEnd> CameraSession::stop() {
  release_devices();
  if (auto sent = state_.app->emit(kNavigateEvent, navigate_payload("results")); !sent) return sent.error();
  navigated_ = true;

  const auto expected = static_cast<std::uint64_t>((n_ + kAnalysisStep - 1) / kAnalysisStep);
  auto results = collect_results(workers_, expected, nullptr);
  if (!results) return results.error();
  auto summary = build_feedback(*results);
  std::this_thread::sleep_for(kResultsPause);

  const Presentation record = make_presentation({.feedback = std::move(summary.feedback),
                                                 .detections = std::move(summary.detections),
                                                 .date = state_.started,
                                                 .version = state_.app->version(),
                                                 .length = expected,
                                                 .video_path = state_.recording_path,
                                                 .title = state_.recording_name});
  if (auto sent = state_.app->emit(kResultsEvent, to_json(record)); !sent) {
    return make_error("the results cannot be sent to the page: " + sent.error().message);
  }
  return SessionEnd::Stopped;
}

Result<SessionEnd> CameraSession::run() {
  if (auto started = start(); !started) return started.error();
  auto wake_up = std::chrono::steady_clock::now();
  for (;;) {
    // Wake-ups one recorded frame apart; a pass that took longer is not made up for.
    const auto elapsed = std::max(std::chrono::steady_clock::now() - wake_up, std::chrono::steady_clock::duration::zero());
    if (elapsed < kCameraPassPeriod) {
      std::this_thread::sleep_for(kCameraPassPeriod - elapsed);
    } else {
      std::this_thread::yield();
    }
    wake_up = std::chrono::steady_clock::now();

    // The program's way out closed the file: the session has nothing left to do.
    if (!write_kept_frame()) return SessionEnd::ProgramEnding;
    // A worker that could not load a model ends the session while the page still previews, not at the
    // first recorded frame.
    if (auto failure = pool_failure(workers_)) return *failure;

    cv::Mat frame;
    auto read = read_frame(frame);
    if (!read) return read.error();
    const auto read_at = std::chrono::steady_clock::now();

    // Commands are taken even in a pass without a frame, so "stop" and "clean" reach a session whose
    // camera delivers nothing.
    std::optional<std::string> command;
    if (state_.commands.try_recv(command) == RecvStatus::Disconnected) {
      // A later "init" took over the page's ends: nobody can reach this session any more.
      if (auto cleaned = clean(); !cleaned) return cleaned.error();
      return SessionEnd::Replaced;
    }
    if (command) {
      if (*command == "stop") return stop();
      if (*command == "clean") return clean();
      if (*command == "record") {
        if (auto recorded = record(); !recorded) return recorded.error();
      } else if (*command == "flip") {
        if (auto flipped = flip(); !flipped) return flipped.error();
      }
    }
    if (!*read) continue;
    if (auto taken = take_frame(frame, wake_up, read_at); !taken) return taken.error();
  }
}

void CameraSession::report_failure(const Error& error) {
  std::fprintf(stderr, "camera session failed: %s\n", error.message.c_str());
  try {
    release_devices();
  } catch (const cv::Exception& e) {
    std::fprintf(stderr, "camera session: closing camera and recording: %s\n", e.what());
  }
  if (navigated_) {
    // The page waits on the results page: tell it the results are not coming.
    (void)state_.app->emit(kErrorEvent, error_payload(error));
  } else {
    CaptureFrame ended;
    ended.error = error.message;
    ended.error_code = error.code;
    (void)state_.frames.send_keeping_newest(ended, kPreviewFramesKept);
  }
}

// The session from its start to its end, with a failure of OpenCV's named as such.
Result<SessionEnd> run_session(CameraSession& session) {
  try {
    return session.run();
  } catch (const cv::Exception& e) {
    return opencv_error(e);
  }
}

}  // namespace

Result<CaptureFrame> mat_to_rgba(const cv::Mat& frame) {
  try {
    CaptureFrame out;
    out.width = frame.cols;
    out.height = frame.rows;
    out.data.resize(frame.total() * 4);
    // Converted straight into the frame's own buffer: the Mat only borrows it, so no second copy.
    cv::Mat rgba(frame.rows, frame.cols, CV_8UC4, out.data.data());
    cv::cvtColor(frame, rgba, cv::COLOR_BGR2RGBA, 0);
    if (rgba.data != out.data.data()) return make_error("the preview frame was not converted in place");
    return out;
  } catch (const cv::Exception& e) {
    return make_error(std::string("preview: OpenCV: ") + e.what());
  }
}

Result<CameraSessionEnds> start_camera_capture(AppHandlePtr app, const std::string& out_dir, const WorkerBody& body) {
  auto [frame_sender, frame_receiver] = channel<CaptureFrame>();
  auto [command_sender, command_receiver] = channel<std::string>();

  auto started = wall_clock_now();
  if (!started) return started.error();

  CameraThreadState state;
  state.app = std::move(app);
  state.commands = std::move(command_receiver);
  state.frames = std::move(frame_sender);
  state.started = *started;
  state.recording_name = "OV-" + decimal(state.started.millis());
  state.recording_path = recording_file_path(out_dir, state.recording_name);
  state.body = body;
  try {
    std::thread(run_camera_capture, std::move(state)).detach();
  } catch (const std::system_error& e) {
    return make_error(std::string("cannot start the camera session: ") + e.what());
  }
  return CameraSessionEnds{std::move(frame_receiver), std::move(command_sender)};
}

void run_camera_capture(CameraThreadState state) {
  // A failure stays with this thread, even one that arrives as an exception (out of memory).
  std::optional<CameraSession> session;
  run_to_the_end(
      "",
      [&] {
        session.emplace(std::move(state));
        auto ended = run_session(*session);
        if (!ended) session->report_failure(ended.error());
      },
      [&](const Error& error) {
        if (session) {
          session->report_failure(error);
        } else {
          std::fprintf(stderr, "camera session failed: %s\n", error.message.c_str());
        }
      });
}

}  // namespace ov
