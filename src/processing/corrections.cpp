#include "corrections.h"

namespace ov {

// The thresholds are float literals on purpose: a difference of exactly -0.65f or a confidence of
// exactly 0.9f must fall on the "reliable" side, which a comparison in double would not give.
bool lower_body_unreliable(const KeypointMap& map) {
  const float y_left_hip = map.at("y_left_hip");
  const float y_left_knee = map.at("y_left_knee");
  const float y_right_hip = map.at("y_right_hip");
  const float y_right_knee = map.at("y_right_knee");
  const float c_left_knee = map.at("c_left_knee");
  const float c_right_knee = map.at("c_right_knee");
  return y_left_hip - y_left_knee > -0.65f && y_right_hip - y_right_knee > -0.65f && c_left_knee < 0.9f &&
         c_right_knee < 0.9f;
}

bool closed_position_confirmed(const KeypointMap& map) {
  const float y_right_wrist = map.at("y_right_wrist");
  const float y_left_wrist = map.at("y_left_wrist");
  const float y_right_elbow = map.at("y_right_elbow");
  const float y_left_elbow = map.at("y_left_elbow");
  const float x_left_wrist = map.at("x_left_wrist");
  const float x_right_wrist = map.at("x_right_wrist");
  return 0.5f * (y_right_wrist + y_left_wrist) - 0.5f * (y_right_elbow + y_left_elbow) < 0.1f &&
         x_left_wrist - x_right_wrist < 0.2f;
}

}  // namespace ov
