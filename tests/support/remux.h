#pragma once
// Test videos in shapes OpenCV's writer cannot make: the packets of a clip (H.264, FFV1) written again,
// without decoding, into another container (raw H.264, Matroska, MPEG-TS), repeated to any length,
// with or without a seekable output (a streamed file has no duration in its header), with an added
// silent audio track of its own length and packet size, and with a pause in the picture while the
// sound runs on.

#include <filesystem>
#include <string>

namespace ov::testing {

struct Remux {
  std::string format;         // FFmpeg's muxer name: "h264" (raw), "matroska", "webm", ...
  int repeats = 1;            // the clip's packets, this many times one after the other
  bool streamed = false;      // written through a pipe-like output that cannot seek back
  double audio_seconds = 0;   // > 0: a silent PCM audio track of this length
  int audio_rate = 8000;      // samples per second
  int audio_packet = 0;       // samples per packet; 0: a tenth of a second
  int pause_after = -1;       // >= 0: the picture stops after this packet of the clip...
  double pause_seconds = 0;   // ...for this long, and the later packets come that much later
};

// Writes `clip` (a file such as one from OpenCV's writer with "avc1" or "FFV1") into `out` as `how`
// says; returns an empty text or what went wrong.
std::string remux_video(const std::filesystem::path& clip, const std::filesystem::path& out, const Remux& how);

}  // namespace ov::testing
