#pragma once
// Analysis of a video file the user picked, and the long-video check of the upload page.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "app_handle.h"
#include "result.h"
#include "threading.h"

namespace ov {

// Starts a detached thread running run_video_analysis(app, path) and returns at once.
void spawn_processing_thread(AppHandlePtr app, std::string path);

// The analysis thread's body: navigation event, frames, feedback, the results record.
// A failure ends the analysis with a report on stderr and a "processing-error" event.
void run_video_analysis(AppHandlePtr app, std::string path, const WorkerBody& body = run_pose_worker);

// Samples the file's frames, hands them to a pool of pose workers and returns their results in
// frame-number order.
Result<std::vector<FrameResult>> analyse_video_frames(const AppHandlePtr& app, const std::string& path,
                                                       const WorkerBody& body = run_pose_worker);

// The reading loop: reads a frame on every step-th pass and hands it to `sample` with the pass counter
// as its frame number, grabs one frame on every pass, and ends at the first empty read. Returns the
// passes made, so passes / step frames were handed on; a failed hand-over ends the loop with its error.
Result<std::int32_t> read_sampled_frames(cv::VideoCapture& capture, std::int32_t step,
                                         const std::function<Result<void>(WorkerFrame)>& sample);

// True when the video is longer than 600 seconds (frame count / fps).
Result<bool> is_long_video(const std::string& path);

// The sampling period of the reading loop for a reported fps: max(saturated int(fps) / 5, 1).
std::int32_t sampling_step(double fps);

}  // namespace ov
