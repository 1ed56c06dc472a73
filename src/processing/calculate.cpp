#include "calculate.h"

#include <array>
#include <cmath>

namespace ov {
namespace {

// Every keypoint whose coordinates the torso box or the derived features read.
constexpr std::array<std::string_view, 11> kReadKeypoints = {
    "nose",     "left_shoulder", "right_shoulder", "left_wrist", "right_wrist", "left_hip",
    "right_hip", "left_knee",    "right_knee",     "left_ankle", "right_ankle"};

std::string key(char axis, std::string_view name) {
  std::string out{axis, '_'};
  out += name;
  return out;
}

Result<void> check_keys(const KeypointMap& map) {
  for (std::string_view name : kReadKeypoints) {
    for (char axis : {'x', 'y'}) {
      if (std::string k = key(axis, name); !map.contains(k)) {
        return make_error("the keypoint map has no \"" + k + "\"");
      }
    }
  }
  return {};
}

}  // namespace

float keypoint_distance(const KeypointMap& map, std::string_view first, std::string_view second) {
  const float x_first = map.at(key('x', first));
  const float x_second = map.at(key('x', second));
  const float y_first = map.at(key('y', first));
  const float y_second = map.at(key('y', second));
  const float dx = x_first - x_second;
  const float dy = y_first - y_second;
  return std::sqrt(dx * dx + dy * dy);
}

Result<void> calculate_features(KeypointMap& map) {
  if (auto ok = check_keys(map); !ok) return ok;

  // std::fmax/fmin pass over a NaN operand, so one keypoint the model lost does not wipe out the box.
  const float right_edge = std::fmax(map["x_left_shoulder"], map["x_left_hip"]);
  const float left_edge = std::fmin(map["x_right_shoulder"], map["x_right_hip"]);
  const float top = std::fmin(map["y_left_shoulder"], map["y_right_shoulder"]);
  const float bottom = std::fmax(map["y_left_hip"], map["y_right_hip"]);
  const float sx = right_edge + left_edge;
  const float sy = top + bottom;
  // One reciprocal, multiplied in everywhere: the classifiers were trained on exactly this rounding.
  // A torso of height 0 gives an infinite scale on purpose; the comparisons downstream treat the
  // resulting infinities and NaNs as "no match".
  const float scale = 1.0f / (bottom - top);

  for (auto& [name, value] : map) {
    if (name.empty()) continue;
    if (name.front() == 'x') {
      value = (value - 0.5f * sx) * scale;
    } else if (name.front() == 'y') {
      value = (value - 0.5f * sy) * scale;
    }
  }

  map["A"] = map["x_left_wrist"] - map["x_right_wrist"];
  map["B"] = keypoint_distance(map, "left_wrist", "right_wrist");
  map["C"] = map["x_left_hip"] - map["x_right_hip"];
  map["D"] = keypoint_distance(map, "left_wrist", "left_hip");
  map["E"] = keypoint_distance(map, "right_wrist", "right_hip");
  map["F"] = keypoint_distance(map, "left_wrist", "nose");
  map["G"] = keypoint_distance(map, "right_wrist", "nose");
  map["H"] = std::fabs(map["x_left_ankle"] - map["x_right_ankle"]);
  map["I"] = std::fabs(map["y_left_hip"] - map["y_right_hip"]);
  map["J"] = std::fabs(0.5f * (map["x_right_shoulder"] + map["x_left_shoulder"]) -
                       0.5f * (map["x_right_knee"] + map["x_left_knee"]));
  return {};
}

}  // namespace ov
