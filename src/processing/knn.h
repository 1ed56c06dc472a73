#pragma once
// Posture classification: one feature row from the normalised keypoint map, one run of the upper- or
// lower-body classifier, and the class index turned into a pose label.

#include <span>
#include <string>
#include <string_view>

#include "calculate.h"
#include "onnx.h"
#include "result.h"

namespace ov {

// model "upper" takes the 31 upper-body features and the closed-position check; any other text takes
// the 15 lower-body features and is skipped ("no_detection", model not run) when the legs are not
// reliably in the picture. A prediction whose highest probability is below 0.5 is "no_detection".
// Errors: the runtime's (tensor, run, output types), and a classifier or map that breaks the contract
// (no tensor input of width >= the list, no "label" / "probabilities", a label outside the class table,
// empty outputs, a missing key). Safe to call from any thread with that thread's own session.
Result<std::string> classify_posture(std::string_view model, const onnx::Session& session, const KeypointMap& map);

// Largest element, passing over NaN entries; NaN only when every element is NaN (or there are none).
float max_probability(std::span<const float> probabilities);

}  // namespace ov
