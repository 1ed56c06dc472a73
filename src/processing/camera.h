#pragma once
// The camera and the recorder of a camera session, and the preview frame it hands to the page.

#include <cstdint>
#include <string>

#include <opencv2/videoio.hpp>

#include "capture_frame.h"
#include "result.h"

namespace ov {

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
