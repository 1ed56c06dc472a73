#pragma once
// Two checks on a normalised keypoint map (y grows downward, one unit is one torso height) that
// overrule the classifiers where their training data is known to mislead them.
// Both read six entries that must be present (std::out_of_range otherwise); a NaN in any of them
// makes the check false.

#include "calculate.h"

namespace ov {

// True when each knee lies less than 0.65 torso heights below its hip (or above it) and neither knee
// was found with a confidence of 0.9 or more: the legs are probably out of the picture.
bool lower_body_unreliable(const KeypointMap& map);

// True when the mean wrist lies less than 0.1 torso heights below the mean elbow (or above it) and
// the left wrist's x exceeds the right wrist's by less than 0.2: hands held together in front.
bool closed_position_confirmed(const KeypointMap& map);

}  // namespace ov
