#pragma once
// Camera sessions in tests: the machines that run them have no camera, so every camera reads a
// video of indexed frames (the camera unit's file seam), set once before any test starts.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "camera.h"
#include "recording_app_handle.h"
#include "test_videos.h"
#include "wait.h"

namespace ov::testing {

// Frames of the camera video: at one frame per 50 ms pass, 12 seconds of camera.
inline constexpr int kCameraVideoFrames = 240;

class CameraSeamEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    auto dir = scratch_dir("camera-seam");
    auto video = dir / "camera.avi";
    ASSERT_TRUE(write_indexed_video(video, 20, kCameraVideoFrames));
    // Before any session thread exists, so nothing reads the environment while it changes.
    ::setenv(kTestCameraFileVariable, video.c_str(), 1);
  }
};

inline bool has_event(const RecordingAppHandle& app, const std::string& name) {
  for (const auto& e : app.events()) {
    if (e.name == name) return true;
  }
  return false;
}

inline std::string payload_of(const RecordingAppHandle& app, const std::string& name) {
  for (const auto& e : app.events()) {
    if (e.name == name) return e.payload;
  }
  return {};
}

}  // namespace ov::testing
