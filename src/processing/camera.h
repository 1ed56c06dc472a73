#pragma once
// The camera and the recorder of a camera session, and the preview frame it hands to the page.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include <opencv2/videoio.hpp>

#include "capture_frame.h"
#include "result.h"

namespace ov {

// Names a video file that every camera index opens instead of a camera. Read only by open_camera;
// tests set it, since the machines they run on have no camera.
inline constexpr const char* kTestCameraFileVariable = "OV_TEST_CAMERA_FILE";

// The recording's frame rate and the camera session's pass: one pass, so one recorded frame, every
// 50 ms. The two are one number, so the recording plays at the speed it was filmed.
inline constexpr int kRecordingFps = 20;
inline constexpr std::chrono::milliseconds kCameraPassPeriod{1000 / kRecordingFps};

// Opens camera `index` (any back end) asking for 640 x 480. Whether it really opened is for the caller
// to check (isOpened): a missing or busy camera is no error here.
Result<cv::VideoCapture> open_camera(std::int32_t index);

// folder joined with name + ".mp4"; an empty folder gives the bare file name (the working directory).
std::string recording_file_path(const std::string& folder, const std::string& name);

// An H.264 MP4 writer at kRecordingFps frames per second with the capture's current frame size. Fails when the
// file cannot be opened for writing, so a recording never goes silently into nothing.
Result<cv::VideoWriter> open_video_writer(cv::VideoCapture& capture, const std::string& path);

// The recorder of a camera session, shared by the session and the program's way out. Whichever comes
// first closes the file: the session (on "stop", "clean" or a failure) or the end of the program in
// the middle of a recording, so the MP4 always gets its index and plays. Safe from any thread.
class SessionRecorder {
 public:
  // Takes a newly opened writer in place of the current one; false once closed for the program's end.
  bool replace(cv::VideoWriter writer);
  // Writes one frame; false once closed for the program's end (nothing is written then).
  bool write(const cv::Mat& frame);
  // Closes the file; the session goes on without a recorder.
  void release();
  // The program ends: closes the file and takes no more frames. Waits for a write in progress at most
  // until the deadline (a session stuck in a camera read holds nothing, so its file is closed at once).
  // False where the deadline came first: the file was left as it was.
  bool close_for_exit(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  cv::VideoWriter writer_;
  bool closed_for_exit_ = false;
};

}  // namespace ov
