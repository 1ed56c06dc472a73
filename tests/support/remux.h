#pragma once
// Test videos in shapes OpenCV's writer cannot make: the packets of an H.264 clip written again,
// without decoding, into another container (raw H.264, Matroska), repeated to any length, with or
// without a seekable output (a streamed file has no duration in its header), and with an added
// silent audio track of its own length.

#include <filesystem>
#include <string>

namespace ov::testing {

struct Remux {
  std::string format;         // FFmpeg's muxer name: "h264" (raw), "matroska", "webm", ...
  int repeats = 1;            // the clip's packets, this many times one after the other
  bool streamed = false;      // written through a pipe-like output that cannot seek back
  double audio_seconds = 0;   // > 0: a silent PCM audio track of this length
};

// Writes `clip` (an H.264 file, such as one from OpenCV's writer with "avc1") into `out` as `how`
// says; returns an empty text or what went wrong.
std::string remux_h264(const std::filesystem::path& clip, const std::filesystem::path& out, const Remux& how);

}  // namespace ov::testing
