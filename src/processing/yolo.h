#pragma once
// Pose estimation in a worker: the pose model on each frame, the most confident person's keypoints
// in source-frame pixels, then features and the two posture classifiers.

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app_handle.h"
#include "calculate.h"
#include "onnx.h"
#include "result.h"
#include "threading.h"

namespace ov {

// The pose model's input side: frames are squeezed (not padded) to this square.
inline constexpr int kPoseInputSize = 480;

// One candidate of the pose model: box (4), person confidence, then x, y, confidence of 17 keypoints.
using CandidateRow = std::vector<float>;

// Reads "models/<file_name>" from the resource directory and builds a worker's session from its bytes
// (onnx::kWorkerSessionSettings); a file that cannot be read or loaded is a model_failure.
Result<onnx::Session> load_model(const AppHandle& app, const std::string& file_name);

// A worker's own three sessions.
struct PoseSessions {
  onnx::Session upper;
  onnx::Session lower;
  onnx::Session pose;
};

// Opens a worker's sessions in this order: the upper classifier, the lower classifier (both read by
// the worker itself), then its pose session over the pool's shared pose model.
Result<PoseSessions> open_pose_sessions(const AppHandle& app, onnx::SharedModel& pose_model);

// One analysed frame: its two labels, or "no_person" twice when nobody is confidently in it.
Result<FrameResult> analyse_frame(const PoseSessions& sessions, const WorkerFrame& frame);

// The worker's frame loop: one result per frame, until the stop message or a disconnected queue.
Result<void> serve_pose_frames(const PoseSessions& sessions, Receiver<WorkerFrame>& frames,
                               Sender<FrameResult>& results);

// Rows whose person confidence is above 0.7 (as a 32-bit float), in output order.
std::vector<CandidateRow> keep_confident_candidates(std::vector<CandidateRow> rows);

// Stable sort by person confidence, highest first.
void sort_pose_candidates(std::vector<CandidateRow>& rows);

// The "images" tensor data of a BGR frame: RGB planes of the 480x480 nearest-neighbour resize, 0..1.
Result<std::vector<float>> pose_input(const cv::Mat& bgr);

// The candidate rows of an output of shape [B, R, N]: N rows of R values.
Result<std::vector<CandidateRow>> candidate_rows(const OrtValue& output);

// The pose model on one frame (8-bit BGR, any size): its input prepared, the model run, the candidate
// rows of "output0" read.
Result<std::vector<CandidateRow>> run_pose_model(const onnx::Session& session, const cv::Mat& image);

// The 43 entries of the chosen candidate, coordinates scaled back to a width x height frame.
Result<KeypointMap> keypoint_map(const CandidateRow& row, std::int32_t frame_number, std::int32_t width,
                                 std::int32_t height);

}  // namespace ov
