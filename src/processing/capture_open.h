#pragma once
// Opening OpenCV captures, one at a time in the whole process.

#include <mutex>
#include <string>

#include <opencv2/videoio.hpp>

namespace ov {

// A camera is opened with CAP_ANY, and OpenCV's back ends are not all safe to open from two threads at
// once: an analysis starting while the window asked for another video's length corrupted the heap.
// One lock for files and cameras alike. Opening takes milliseconds, a camera that fails up to half a
// second; no caller holds up the window while it waits. Reading and closing are not serialised.
std::mutex& capture_open_lock();

// A camera by its index, or a file standing in for one in tests. Safe from any thread.
template <class Source>
cv::VideoCapture open_video_capture(const Source& source) {
  std::lock_guard lock(capture_open_lock());
  return cv::VideoCapture(source, cv::CAP_ANY);
}

// A video file, through FFmpeg alone. With CAP_ANY, what FFmpeg refuses goes on to OpenCV's GStreamer
// back end, which plays what it finds: a text file named talk.mp4 holding a playlist of http addresses
// made the program fetch them. FFmpeg itself follows no address from a local file. Safe from any thread.
inline cv::VideoCapture open_video_file(const std::string& path) {
  std::lock_guard lock(capture_open_lock());
  return cv::VideoCapture(path, cv::CAP_FFMPEG);
}

}  // namespace ov
