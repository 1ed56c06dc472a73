#include "camera.h"

#include <cstdlib>
#include <filesystem>

#include "capture_open.h"
#include "exit_work.h"
#include "numeric.h"

namespace ov {
namespace {

Result<void> request_preview_size(cv::VideoCapture& capture) {
  // The answers are not looked at: a camera that cannot do 640 x 480 delivers its own size.
  capture.set(cv::CAP_PROP_FRAME_WIDTH, 640.0);
  capture.set(cv::CAP_PROP_FRAME_HEIGHT, 480.0);
  return {};
}

}  // namespace

std::mutex& capture_open_lock() {
  static std::mutex opening;
  return opening;
}

Result<cv::VideoCapture> open_camera(std::int32_t index) {
  try {
    const char* file = std::getenv(kTestCameraFileVariable);
    cv::VideoCapture capture = (file != nullptr && *file != '\0') ? open_video_capture(std::string(file))
                                                                   : open_video_capture(index);
    if (auto sized = request_preview_size(capture); !sized) return sized.error();
    return capture;
  } catch (const cv::Exception& e) {
    return make_error("camera " + std::to_string(index) + ": OpenCV: " + e.what(), error_code::kCameraUnavailable);
  }
}

std::string recording_file_path(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / (name + ".mp4")).string();
}

Result<cv::VideoWriter> open_video_writer(cv::VideoCapture& capture, const std::string& path) {
  // OpenCV takes a C string: a NUL inside the path would silently write another file.
  if (path.find('\0') != std::string::npos) {
    return make_error("the recording path contains a NUL character", error_code::kFolderNotWritable);
  }
  try {
    const double width = capture.get(cv::CAP_PROP_FRAME_WIDTH);
    const double height = capture.get(cv::CAP_PROP_FRAME_HEIGHT);
    // OpenCV's FFmpeg back end writes this tag as H.264 in the MP4 container, which the web view's
    // video element (GStreamer) plays.
    const int codec = cv::VideoWriter::fourcc('a', 'v', 'c', '1');
    cv::VideoWriter writer;
    writer.open(path, codec, kRecordingFps, cv::Size(saturating_int32(width), saturating_int32(height)), true);
    if (!writer.isOpened()) {
      return make_error("the recording \"" + path + "\" cannot be written", error_code::kFolderNotWritable);
    }
    return writer;
  } catch (const cv::Exception& e) {
    return make_error(std::string("recorder: OpenCV: ") + e.what());
  }
}

bool SessionRecorder::replace(cv::VideoWriter writer) {
  std::lock_guard lock(mutex_);
  if (closed_for_exit_) return false;
  writer_ = std::move(writer);
  return true;
}

bool SessionRecorder::write(const cv::Mat& frame) {
  std::lock_guard lock(mutex_);
  if (closed_for_exit_) return false;
  writer_.write(frame);
  return true;
}

void SessionRecorder::release() {
  std::lock_guard lock(mutex_);
  writer_.release();
}

bool SessionRecorder::close_for_exit(std::chrono::steady_clock::time_point deadline) {
  auto lock = lock_until(mutex_, deadline);
  if (!lock.owns_lock()) return false;
  closed_for_exit_ = true;
  writer_.release();
  return true;
}

}  // namespace ov
