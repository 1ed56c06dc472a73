/*
 * Turns one worker's frames into posture labels. A worker first opens its two classifier sessions
 * and a pose session over the pool's shared model, then answers each frame with one FrameResult
 * until the stop message or a disconnected queue. Each frame is squeezed to a 480x480 RGB float
 * input, and the model's output is transposed into one row per candidate. Rows with a person
 * confidence above 0.7 are sorted, and the first one's keypoints are scaled back to the source
 * frame and classified. Any failure is returned and ends the worker's loop.
 */
#include "yolo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "knn.h"

namespace ov {
namespace {

// The length of a full candidate row: 4 box values + 1 person confidence + 17 keypoints x 3 values
// = 56.
constexpr std::size_t kRowValues = 56;
constexpr std::size_t kPlane = static_cast<std::size_t>(kPoseInputSize) * kPoseInputSize;
constexpr float kPersonThreshold = 0.7f;  // compared as float: a confidence equal to 0.7f does not pass

constexpr std::array<const char*, 17> kKeypointNames = {
    "nose",       "left_eye",    "right_eye",  "left_ear",   "right_ear",   "left_shoulder",
    "right_shoulder", "left_elbow", "right_elbow", "left_wrist", "right_wrist", "left_hip",
    "right_hip",  "left_knee",   "right_knee", "left_ankle", "right_ankle"};

// Only these keypoint confidences are kept: the classifiers and their checks read no others.
constexpr std::array<std::size_t, 7> kKeptConfidences = {0, 1, 2, 9, 10, 13, 14};

}  // namespace

Result<std::vector<CandidateRow>> run_pose_model(const onnx::Session& session, const cv::Mat& image) {
  auto input = pose_input(image);
  if (!input) return input.error();
  const std::array<std::int64_t, 4> shape{1, 3, kPoseInputSize, kPoseInputSize};
  auto tensor = onnx::float_tensor(*input, shape);
  if (!tensor) return tensor.error();
  auto outputs = session.run("images", **tensor, session.output_names());
  if (!outputs) return outputs.error();
  // The outputs were asked for in output_names() order, so the position of "output0" in that list
  // picks its tensor.
  const auto& names = session.output_names();
  const auto found = std::find(names.begin(), names.end(), "output0");
  if (found == names.end()) return make_error("the pose model has no output named \"output0\"");
  return candidate_rows(*(*outputs)[static_cast<std::size_t>(found - names.begin())]);
}

Result<PoseSessions> open_pose_sessions(const AppHandle& app, onnx::SharedModel& pose_model) {
  auto upper = load_model(app, kUpperModelFile);
  if (!upper) return upper.error();
  auto lower = load_model(app, kLowerModelFile);
  if (!lower) return lower.error();
  auto pose = pose_model.open_session();
  // The classifier loads already report a model_failure through load_model; a pose session that
  // cannot be opened is reported against the pose model's file.
  if (!pose) return model_failure(kPoseModelFile, pose.error());
  return PoseSessions{std::move(*upper), std::move(*lower), std::move(*pose)};
}

Result<FrameResult> analyse_frame(const PoseSessions& sessions, const WorkerFrame& frame) {
  // The source size is taken before any resizing, so keypoint_map can scale coordinates from the
  // 480 square back to these pixels.
  const std::int32_t width = frame.image.cols;
  const std::int32_t height = frame.image.rows;
  auto rows = run_pose_model(sessions.pose, frame.image);
  if (!rows) return rows.error();

  auto people = keep_confident_candidates(std::move(*rows));
  // Nobody confident is a result, not a failure: the frame still gets its labels, so the
  // collector's count still matches.
  if (people.empty()) return FrameResult{{"no_person", "no_person"}, frame.frame_number};
  // Stable, so of equal confidences the earlier output row stays first; front() is then the most
  // confident person.
  sort_pose_candidates(people);

  auto map = keypoint_map(people.front(), frame.frame_number, width, height);
  if (!map) return map.error();
  if (auto normalised = calculate_features(*map); !normalised) return normalised.error();
  auto upper = classify_posture("upper", sessions.upper, *map);
  if (!upper) return upper.error();
  auto lower = classify_posture("lower", sessions.lower, *map);
  if (!lower) return lower.error();
  return FrameResult{{std::move(*upper), std::move(*lower)}, frame.frame_number};
}

Result<onnx::Session> load_model(const AppHandle& app, const std::string& file_name) {
  auto bytes = read_model(app, file_name);
  if (!bytes) return bytes.error();
  auto session = onnx::Session::from_bytes(*bytes, onnx::kWorkerSessionSettings);
  // Read failures already come back from read_model as a model_failure; only a session that cannot
  // be built from the bytes is wrapped here.
  if (!session) return model_failure(file_name, session.error());
  return session;
}

std::vector<CandidateRow> keep_confident_candidates(std::vector<CandidateRow> rows) {
  // Written as a negation so a NaN confidence is dropped too, since every comparison with NaN is
  // false. row[4] exists: candidate_rows refuses non-empty rows with fewer than 5 values.
  std::erase_if(rows, [](const CandidateRow& row) { return !(row[4] > kPersonThreshold); });
  return rows;
}

void sort_pose_candidates(std::vector<CandidateRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const CandidateRow& a, const CandidateRow& b) { return a[4] > b[4]; });
}

Result<std::vector<float>> pose_input(const cv::Mat& bgr) {
  cv::Mat resized;
  try {
    // Nearest-neighbour picking and the channel swap commute, so swapping after the resize gives the
    // same pixels without a full-size RGB copy of the frame (25 MB at 4K, per worker and frame).
    cv::Mat picked;
    cv::resize(bgr, picked, cv::Size(kPoseInputSize, kPoseInputSize), 0, 0, cv::INTER_NEAREST);
    cv::cvtColor(picked, resized, cv::COLOR_BGR2RGB, 0);
  } catch (const cv::Exception& e) {
    return make_error(std::string("OpenCV: ") + e.what());
  }
  // The loop below walks one flat pointer over exactly 480 x 480 x 3 = 691200 bytes, so anything
  // but a continuous 8-bit three-channel block is refused.
  if (!resized.isContinuous() || resized.type() != CV_8UC3 || resized.total() * resized.elemSize() != 3 * kPlane) {
    return make_error("the resized frame is not one block of 480 x 480 RGB pixels");
  }
  std::vector<float> planes(3 * kPlane);
  const std::uint8_t* pixel = resized.ptr<std::uint8_t>();
  // Interleaved RGB becomes planar channel-first data: channel c of pixel i goes to c * 230400 +
  // i, so green of pixel 5 lands at 230405.
  for (std::size_t i = 0; i < kPlane; ++i) {
    for (std::size_t c = 0; c < 3; ++c) planes[c * kPlane + i] = static_cast<float>(pixel[3 * i + c]) / 255.0f;
  }
  return planes;
}

Result<std::vector<CandidateRow>> candidate_rows(const OrtValue& output) {
  auto info = onnx::tensor_info(output);
  if (!info) return info.error();
  if (info->type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return make_error("\"output0\" is not a float tensor");
  if (info->shape.size() != 3) return make_error("\"output0\" does not have three axes");
  // Only the first batch is read; the others are ignored.
  const auto batches = info->shape[0];
  const auto values = info->shape[1];
  const auto count = info->shape[2];
  if (batches < 1) return make_error("\"output0\" has an empty first axis");
  if (count < 0 || values < 0) return make_error("\"output0\" has a negative dimension");
  auto data = onnx::tensor_data(output);
  if (!data) return data.error();
  const auto* out = static_cast<const float*>(*data);

  // The tensor is laid out value-major: value j of candidate i sits at j * count + i, so with N
  // candidates the confidence of candidate 2 is out[4N + 2].
  std::vector<CandidateRow> rows(static_cast<std::size_t>(count), CandidateRow(static_cast<std::size_t>(values)));
  for (std::size_t j = 0; j < static_cast<std::size_t>(values); ++j) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
      rows[i][j] = out[j * static_cast<std::size_t>(count) + i];
    }
  }
  // Checked after filling, so an output with no candidates passes whatever its value count.
  if (!rows.empty() && values < 5) return make_error("the pose model's candidates have fewer than 5 values");
  return rows;
}

Result<KeypointMap> keypoint_map(const CandidateRow& row, std::int32_t frame_number, std::int32_t width,
                                 std::int32_t height) {
  if (row.size() < kRowValues) return make_error("the chosen candidate has fewer than 56 values");
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float side = static_cast<float>(kPoseInputSize);
  KeypointMap map;
  map["frame_number"] = static_cast<float>(frame_number);
  map["confidence"] = row[4];
  for (std::size_t k = 0; k < kKeypointNames.size(); ++k) {
    const std::string name = kKeypointNames[k];
    // Keypoint k has x, y, c at 5 + 3k, 6 + 3k, 7 + 3k; x = 240 in a 1920-wide frame gives 240 /
    // 480 * 1920 = 960.
    map["x_" + name] = row[5 + 3 * k] / side * w;
    map["y_" + name] = row[6 + 3 * k] / side * h;
  }
  // 2 fixed entries, 34 coordinates and these 7 confidences make the 43 entries of the map.
  for (std::size_t k : kKeptConfidences) map["c_" + std::string(kKeypointNames[k])] = row[7 + 3 * k];
  return map;
}

Result<void> serve_pose_frames(const PoseSessions& sessions, Receiver<WorkerFrame>& frames,
                               Sender<FrameResult>& results) {
  for (;;) {
    std::optional<WorkerFrame> frame;
    // A disconnected frame queue is a normal end; on any other status the frame is used as
    // received.
    if (frames.recv(frame) == RecvStatus::Disconnected) return {};
    if (frame->frame_number == -1) return {};
    auto result = analyse_frame(sessions, *frame);
    // An analysis failure ends the loop and is returned, so the worker takes no further frames.
    if (!result) return result.error();
    results.send(*result);  // the collector may have gone: the result is then dropped
  }
}

Result<void> run_pose_worker(const AppHandlePtr& app, PoseModel model, Receiver<WorkerFrame>& frames,
                             Sender<FrameResult>& results) {
  // The sessions are opened here, on the worker's own thread, before its first frame is taken; a
  // failure returns with no frame read.
  auto sessions = open_pose_sessions(*app, *model);
  if (!sessions) return sessions.error();
  return serve_pose_frames(*sessions, frames, results);
}

}  // namespace ov
