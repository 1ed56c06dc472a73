#pragma once
// Keypoint normalisation: moves the origin to the centre of the person's torso, measures every
// coordinate in torso heights, and adds the derived features "A" to "J" that the classifiers read.

#include <string>
#include <string_view>
#include <unordered_map>

#include "result.h"

namespace ov {

// Feature name -> value for one frame's person: "frame_number", "confidence", x_/y_ of the 17 keypoints
// and seven c_ confidences as the pose worker fills it (43 entries), plus "A" to "J" once normalised.
using KeypointMap = std::unordered_map<std::string, float>;

// Normalises every entry whose name starts with 'x' or 'y' in place and inserts "A" to "J".
// A map without one of the keypoints this reads is left untouched and reported as an error; the
// worker's map always has them all, so this only guards against a broken caller.
Result<void> calculate_features(KeypointMap& map);

// Euclidean distance in single precision between two keypoints named without prefix ("left_wrist").
// Both keypoints' x_ and y_ entries must be present (std::out_of_range otherwise).
float keypoint_distance(const KeypointMap& map, std::string_view first, std::string_view second);

}  // namespace ov
