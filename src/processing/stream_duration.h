#pragma once
// How long the video stream of a file lasts, as FFmpeg's demuxer sees it, without decoding a frame.
// The long-video check asks it when OpenCV's frame count cannot be trusted: OpenCV gives no count for
// raw H.264 or a streamed Matroska/WebM file (no duration in the header), and derives one from the
// whole file's duration where the container has no per-stream count, so a long audio track, or a
// second file joined to the first, makes a short video look long.

#include <optional>
#include <string>

#include "result.h"

namespace ov {

// The seconds of the file's main video stream: from its header when the container states them,
// otherwise from the time stamps of its packets or, without any (raw H.264), their count over the
// stream's frame rate (`fallback_fps` when the header gives none), read without decoding. Reading
// stops once more than `enough` seconds are seen, so a long file is not read to its end: the answer
// is then some value above `enough`. None when the file has no video stream or nothing tells its
// length; an error when the file cannot be opened as media.
Result<std::optional<double>> video_stream_seconds(const std::string& path, double fallback_fps, double enough);

}  // namespace ov
