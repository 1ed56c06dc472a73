#pragma once
// Opening OpenCV captures, one at a time in the whole process.

#include <mutex>

#include <opencv2/videoio.hpp>

namespace ov {

// With CAP_ANY, OpenCV falls back to its GStreamer and image-sequence back ends for what FFmpeg cannot
// open, and those are not safe to open from two threads at once: an analysis starting while the window
// asked for another video's length corrupted the heap. Opening takes milliseconds; reading and
// closing are not serialised. Safe from any thread.
template <class Source>
cv::VideoCapture open_video_capture(const Source& source) {
  static std::mutex opening;
  std::lock_guard lock(opening);
  return cv::VideoCapture(source, cv::CAP_ANY);
}

}  // namespace ov
