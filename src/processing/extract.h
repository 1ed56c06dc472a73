#pragma once
// Analysis of a video file the user picked, the long-video check of the upload page, and the camera
// session of the record page.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/videoio.hpp>

#include "app_handle.h"
#include "camera.h"
#include "channel.h"
#include "presentation.h"
#include "result.h"
#include "threading.h"

namespace ov {

// Starts a detached thread running run_video_analysis(app, path) and returns at once.
void spawn_processing_thread(AppHandlePtr app, std::string path);

// The analysis thread's body: navigation event, frames, feedback, the results record.
// A failure ends the analysis with a report on stderr and a "processing-error" event.
void run_video_analysis(AppHandlePtr app, std::string path, const WorkerBody& body = run_pose_worker);

// When the stages of one analysis ended, for the benchmarks.
struct AnalysisTimes {
  std::chrono::steady_clock::time_point reading_ended;
};

// Samples the file's frames, hands them to a pool of pose workers and returns their results in
// frame-number order. A file that yields no frame at all is an error.
Result<std::vector<FrameResult>> analyse_video_frames(const AppHandlePtr& app, const std::string& path,
                                                       const WorkerBody& body = run_pose_worker,
                                                       AnalysisTimes* times = nullptr);

// The reading loop: reads a frame on every step-th pass and hands it to `sample` with the pass counter
// as its frame number, and grabs one frame on every pass. A read or grab that fails counts its pass
// as usual; the video has ended once 300 reads and grabs in a row have failed. Returns the number of
// frames handed on; a failed hand-over ends the loop with its error.
Result<std::uint64_t> read_sampled_frames(cv::VideoCapture& capture, std::int32_t step,
                                          const std::function<Result<void>(WorkerFrame)>& sample);

// True when the video is longer than 600 seconds (frame count / fps).
Result<bool> is_long_video(const std::string& path);

// The record's title: the path's last component, the file name with its extension; both the slash and
// the backslash separate. An error for a path without one (empty, a root, ending in "..").
Result<std::string> file_title(const std::string& path);

// The sampling period of the reading loop for a reported fps: max(saturated int(fps) / 5, 1).
std::int32_t sampling_step(double fps);

// What a camera thread owns from its start: the ends of its two queues that the page does not hold,
// the recording's path and name, and the moment "init" started it.
struct CameraThreadState {
  AppHandlePtr app;
  Receiver<std::string> commands;
  Sender<CaptureFrame> frames;
  std::string recording_path;
  std::string recording_name;  // "OV-" and the start time in milliseconds
  WallTime started;  // the record's date
  WorkerBody body = run_pose_worker;
};

// The ends of a camera session that the capture scheme keeps.
struct CameraSessionEnds {
  Receiver<CaptureFrame> frames;
  Sender<std::string> commands;
};

// Names the recording after the current time and starts a detached camera thread. Fails only when
// the clock is set before 1970 or the thread cannot be started.
Result<CameraSessionEnds> start_camera_capture(AppHandlePtr app, const std::string& out_dir,
                                               const WorkerBody& body = run_pose_worker);

// The camera thread: a pass every 50 ms that reads a frame, queues its preview, takes at most one
// command ("record", "stop", "flip", "clean"), writes the recording and hands every sixth recorded frame
// to the pose workers; "stop" ends with the results record. A failure before "stop" is queued for the
// page as a preview with an error text; after it, it is emitted as "processing-error".
void run_camera_capture(CameraThreadState state);

// The frame (8-bit BGR) as RGBA bytes.
Result<CaptureFrame> mat_to_rgba(const cv::Mat& frame);

}  // namespace ov
