#pragma once
// The preview frame a camera session hands to the page. Kept apart from the camera unit so the
// capture scheme's users need no OpenCV header.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ov {

// One camera preview frame: RGBA bytes (alpha 255) row after row without gaps, and its size in pixels.
struct CaptureFrame {
  std::vector<std::uint8_t> data;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // When the camera delivered the picture: tells how old a preview is by the time the page gets it.
  std::chrono::steady_clock::time_point captured{};
  // When the loop's pass that read it woke up: the wake-ups keep the 50 ms pace, while the moments of
  // capture also move with the time the pass spent writing the recording before it read.
  std::chrono::steady_clock::time_point pass_started{};
  // Set only on the last message of a session that ended by a failure before "stop" (no picture goes
  // with it): the reason, so the record page can say why the preview stopped.
  std::string error;
  // The kind of that failure (an `error_code`), which the page explains in its own language.
  std::string error_code;
};

}  // namespace ov
