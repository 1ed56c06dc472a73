#pragma once
// Opening OpenCV captures, one at a time in the whole process.

#include <mutex>

#include <opencv2/videoio.hpp>

namespace ov {

// With CAP_ANY, OpenCV falls back to its GStreamer and image-sequence back ends for what FFmpeg cannot
// open, and those are not safe to open from two threads at once: an analysis starting while the window
// asked for another video's length corrupted the heap. One lock for files and cameras alike (a
// camera's open falls back the same way). Opening takes milliseconds, a camera that fails up to half
// a second; no caller holds up the window while it waits. Reading and closing are not serialised.
std::mutex& capture_open_lock();

// Safe from any thread.
template <class Source>
cv::VideoCapture open_video_capture(const Source& source) {
  std::lock_guard lock(capture_open_lock());
  return cv::VideoCapture(source, cv::CAP_ANY);
}

}  // namespace ov
