/*
 * Turns one normalised keypoint map into a pose label by running an upper- or lower-body
 * classifier session. classify_posture picks the feature list from the model name and takes the
 * row width from the session's first input. It then requires every key it will read and fills a
 * zero-padded float row. The session is run for "label" and "probabilities". The int64 class index
 * is mapped through the shared class table, and the label is replaced by no_detection for low
 * confidence or an unconfirmed closed position. Each helper validates one output tensor's type and
 * shape before its data is read.
 */
#include "knn.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "corrections.h"

namespace ov {
namespace {

// Column order of the classifiers' training data; a model receives exactly these in its first columns.
const std::array<std::string, 31> kUpperFeatures = {
    "x_left_shoulder", "x_right_shoulder", "x_left_elbow", "x_right_elbow", "x_left_wrist", "x_right_wrist",
    "x_left_hip", "x_right_hip",
    "y_nose", "y_left_eye", "y_right_eye", "y_left_shoulder", "y_right_shoulder", "y_left_elbow", "y_right_elbow",
    "y_left_wrist", "y_right_wrist", "y_left_hip", "y_right_hip",
    "c_nose", "c_left_eye", "c_right_eye", "c_left_wrist", "c_right_wrist",
    "A", "B", "C", "D", "E", "F", "G"};
// Plays the same role for the lower-body model: these 15 names fill its first 15 columns in this
// order.
const std::array<std::string, 15> kLowerFeatures = {
    "x_left_hip", "x_right_hip", "x_left_knee", "x_right_knee", "x_left_ankle", "x_right_ankle",
    "y_left_hip", "y_right_hip", "y_left_knee", "y_right_knee", "y_left_ankle", "y_right_ankle",
    "H", "I", "J"};
// Read by the lower-body check but not fed to the model. The closed-position check reads only upper
// features.
const std::array<std::string, 2> kLowerCheckKeys = {"c_left_knee", "c_right_knee"};

// One class table for both classifiers; five of its indices all mean "no_detection".
constexpr std::array<std::string_view, 12> kPoseLabels = {
    "closed_position", "no_detection",  "delivered_gestures", "giving_the_back",
    "hidden_hands",    "no_detection",  "no_detection",       "hands_touching_face",
    "crossing_legs",   "no_detection",  "no_detection",       "bodyweight_one_leg"};

// Every early rejection in classify_posture returns this same text, which also appears at five
// indices of the class table.
constexpr std::string_view kNoDetection = "no_detection";

// The order matters: run returns its values in this order, and classify_posture reads the label at
// index 0 and the probabilities at index 1. Session::run refuses any name the model does not
// declare as an output.
const std::vector<std::string> kOutputs = {"label", "probabilities"};

// Stops at the first missing key and names it in the error; an empty key list passes.
Result<void> require_keys(const KeypointMap& map, std::span<const std::string> keys) {
  for (const auto& key : keys) {
    if (!map.contains(key)) return make_error("the keypoint map has no \"" + key + "\"");
  }
  return {};
}

// The row width is what the model declares for its first input; a model narrower than the list
// would have us write past the row, so it is refused.
Result<std::size_t> row_width(const onnx::Session& session, std::size_t features) {
  // Checked first, so that input_shape(0) is only asked for an index that exists.
  if (session.input_names().empty()) return make_error("the classifier has no input");
  auto shape = session.input_shape(0);
  if (!shape) return shape.error();
  if (shape->size() < 2) return make_error("the classifier's input has fewer than two dimensions");
  // Dimension 0 is the batch; dimension 1 is the feature width. A dimension reported as -1 or 0 is
  // refused next.
  const std::int64_t width = (*shape)[1];
  if (width <= 0) return make_error("the classifier's input width is not a positive number");
  // The cast is made only after width is known to be positive. For example, a width of 24 against
  // the 31 upper features is an error.
  if (static_cast<std::uint64_t>(width) < features) {
    return make_error("the classifier's input width " + std::to_string(width) + " is smaller than its " +
                      std::to_string(features) + " features");
  }
  return static_cast<std::size_t>(width);
}

// Only the element type, rank and non-emptiness are checked before the first element is read. For
// example, index 7 gives hands_touching_face, and index 5 gives no_detection.
Result<std::string_view> pose_label(const OrtValue& label) {
  auto info = onnx::tensor_info(label);
  if (!info) return info.error();
  if (info->type != ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64) {
    return make_error("the classifier's \"label\" is not a 64-bit integer tensor");
  }
  if (info->shape.size() != 1 || info->element_count == 0) {
    return make_error("the classifier's \"label\" is not a one-dimensional tensor with an element");
  }
  auto data = onnx::tensor_data(label);
  if (!data) return data.error();
  // A single-row batch yields one label, so only element 0 is read.
  const std::int64_t index = *static_cast<const std::int64_t*>(*data);
  if (index < 0 || index >= static_cast<std::int64_t>(kPoseLabels.size())) {
    return make_error("the classifier's class index " + std::to_string(index) + " is outside the class table");
  }
  return kPoseLabels[static_cast<std::size_t>(index)];
}

// The span points into the output value's own memory, so it must not outlive that value.
Result<std::span<const float>> probability_values(const OrtValue& probabilities) {
  auto info = onnx::tensor_info(probabilities);
  if (!info) return info.error();
  if (info->type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    return make_error("the classifier's \"probabilities\" is not a 32-bit float tensor");
  }
  if (info->element_count == 0) return make_error("the classifier's \"probabilities\" is empty");
  auto data = onnx::tensor_data(probabilities);
  if (!data) return data.error();
  return std::span<const float>(static_cast<const float*>(*data), info->element_count);
}

}  // namespace

// fmax returns its non-NaN argument, so {NaN, 0.3, 0.6} gives 0.6, even though the first element
// was NaN.
float max_probability(std::span<const float> probabilities) {
  if (probabilities.empty()) return std::numeric_limits<float>::quiet_NaN();
  float p = probabilities.front();
  for (float q : probabilities.subspan(1)) p = std::fmax(p, q);
  return p;
}

Result<std::string> classify_posture(std::string_view model, const onnx::Session& session, const KeypointMap& map) {
  // Any text other than "upper", an empty one included, selects the lower-body model.
  const bool upper = model == "upper";
  const std::span<const std::string> features =
      upper ? std::span<const std::string>(kUpperFeatures) : std::span<const std::string>(kLowerFeatures);

  // The model's width is checked before the map, so a classifier that breaks the contract is
  // reported even when keys are missing too.
  auto width = row_width(session, features.size());
  if (!width) return width.error();
  if (auto ok = require_keys(map, features); !ok) return ok.error();
  if (!upper) {
    if (auto ok = require_keys(map, kLowerCheckKeys); !ok) return ok.error();
    // Returns before the model runs, so an unreliable lower body costs no inference.
    if (lower_body_unreliable(map)) return std::string(kNoDetection);
  }

  // Columns past the list stay 0, so a wider model sees the features it was trained on, padded.
  std::vector<float> row(*width, 0.0f);
  // find cannot miss here, because require_keys has just confirmed every feature key.
  for (std::size_t i = 0; i < features.size(); ++i) row[i] = map.find(features[i])->second;

  const std::array<std::int64_t, 2> shape{1, static_cast<std::int64_t>(row.size())};
  // float_tensor wraps the row's memory without copying it, so row must stay alive until the run
  // is done, as it does here.
  auto input = onnx::float_tensor(row, shape);
  if (!input) return input.error();
  auto outputs = session.run("float_input", **input, kOutputs);
  if (!outputs) return outputs.error();

  auto label = pose_label(*(*outputs)[0]);
  if (!label) return label.error();
  auto probabilities = probability_values(*(*outputs)[1]);
  if (!probabilities) return probabilities.error();

  // A NaN maximum fails this comparison, so the label then stands.
  if (max_probability(*probabilities) < 0.5f) return std::string(kNoDetection);
  // Applies only to the upper model and only after the probability test, so the closed-position
  // check runs only for confident closed_position labels.
  if (upper && *label == "closed_position" && !closed_position_confirmed(map)) return std::string(kNoDetection);
  return std::string(*label);
}

}  // namespace ov
