#pragma once
// The camera and the recorder of a camera session, and the preview frame it hands to the page.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "result.h"

namespace ov {

// One camera preview frame: RGBA bytes (alpha 255) row after row without gaps, and its size in pixels.
struct CaptureFrame {
  std::vector<std::uint8_t> data;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // When the camera delivered the picture: tells how old a preview is by the time the page gets it.
  std::chrono::steady_clock::time_point captured{};
  // Set only on the last message of a session that ended by a failure before "stop" (no picture goes
  // with it): the reason, so the record page can say why the preview stopped.
  std::string error;
};

// Names a video file that every camera index opens instead of a camera. Read only by open_camera;
// tests set it, since the machines they run on have no camera.
inline constexpr const char* kTestCameraFileVariable = "OV_TEST_CAMERA_FILE";

// Opens camera `index` (any back end) asking for 640 x 480. Whether it really opened is for the caller
// to check (isOpened): a missing or busy camera is no error here.
Result<cv::VideoCapture> open_camera(std::int32_t index);

// folder joined with name + ".mp4"; an empty folder gives the bare file name (the working directory).
std::string recording_file_path(const std::string& folder, const std::string& name);

// An H.264 MP4 writer at 20 frames per second with the capture's current frame size. Fails when the
// file cannot be opened for writing, so a recording never goes silently into nothing.
Result<cv::VideoWriter> open_video_writer(cv::VideoCapture& capture, const std::string& path);

}  // namespace ov
