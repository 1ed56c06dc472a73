#include "calculate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using ov::KeypointMap;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Keypoint {
  std::string name;
  float x, y;    // pixels of the frame
  float nx, ny;  // expected after normalisation
};

// A standing person whose torso box runs from x 140 to 260 and y 100 to 356: centre (200, 228), one
// torso height 256 pixels, so every pixel below maps to an exact multiple of 1/256.
const std::vector<Keypoint> kPerson = {
    {"nose", 200, 36, 0.0f, -0.75f},
    {"left_eye", 216, 20, 0.0625f, -0.8125f},
    {"right_eye", 184, 20, -0.0625f, -0.8125f},
    {"left_ear", 232, 36, 0.125f, -0.75f},
    {"right_ear", 168, 36, -0.125f, -0.75f},
    {"left_shoulder", 260, 100, 0.234375f, -0.5f},
    {"right_shoulder", 140, 110, -0.234375f, -0.4609375f},
    {"left_elbow", 296, 228, 0.375f, 0.0f},
    {"right_elbow", 104, 228, -0.375f, 0.0f},
    {"left_wrist", 296, 164, 0.375f, -0.25f},
    {"right_wrist", 8, 292, -0.75f, 0.25f},
    {"left_hip", 250, 350, 0.1953125f, 0.4765625f},
    {"right_hip", 150, 356, -0.1953125f, 0.5f},
    {"left_knee", 264, 548, 0.25f, 1.25f},
    {"right_knee", 168, 564, -0.125f, 1.3125f},
    {"left_ankle", 264, 740, 0.25f, 2.0f},
    {"right_ankle", 72, 740, -0.5f, 2.0f},
};

const std::vector<std::pair<std::string, float>> kPassThrough = {
    {"frame_number", 42.0f}, {"confidence", 0.93f},  {"c_nose", 0.91f},      {"c_left_eye", 0.82f},
    {"c_right_eye", 0.73f},  {"c_left_wrist", 0.64f}, {"c_right_wrist", 0.55f}, {"c_left_knee", 0.46f},
    {"c_right_knee", 0.37f}};

// The 43 entries the pose worker fills.
KeypointMap worker_map() {
  KeypointMap map;
  for (const auto& k : kPerson) {
    map["x_" + k.name] = k.x;
    map["y_" + k.name] = k.y;
  }
  for (const auto& [key, value] : kPassThrough) map[key] = value;
  return map;
}

KeypointMap normalised(KeypointMap map) {
  auto ok = ov::calculate_features(map);
  EXPECT_TRUE(ok) << ok.error().message;
  return map;
}

TEST(Normalisation, TorsoCentreIsOriginAndOneTorsoHeightIsOneUnit) {
  auto map = worker_map();
  ASSERT_EQ(map.size(), 43u);
  map["x_left_wrist"] = 200;
  map["y_left_wrist"] = 484;
  map["x_right_wrist"] = 328;
  map["y_right_wrist"] = 228;
  map = normalised(map);
  EXPECT_EQ(map["x_left_wrist"], 0.0f);
  EXPECT_EQ(map["y_left_wrist"], 1.0f);
  EXPECT_EQ(map["x_right_wrist"], 0.5f);
  EXPECT_EQ(map["y_right_wrist"], 0.0f);
  EXPECT_EQ(map["y_left_shoulder"], -0.5f);
}

TEST(Normalisation, EveryCoordinateIsMeasuredFromTheTorsoCentre) {
  auto map = normalised(worker_map());
  for (const auto& k : kPerson) {
    EXPECT_EQ(map.at("x_" + k.name), k.nx) << k.name;
    EXPECT_EQ(map.at("y_" + k.name), k.ny) << k.name;
  }
}

TEST(Normalisation, OtherEntriesPassThroughAndTenFeaturesAreAdded) {
  auto map = normalised(worker_map());
  EXPECT_EQ(map.size(), 53u);
  for (const auto& [key, value] : kPassThrough) EXPECT_EQ(map.at(key), value) << key;
  for (const char* key : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) EXPECT_TRUE(map.contains(key)) << key;
}

TEST(Normalisation, OnlyTheFirstCharacterOfANameDecides) {
  auto map = worker_map();
  map["xy"] = 328;     // x rule: (328 - 200) / 256
  map["yaw"] = 484;    // y rule: (484 - 228) / 256
  map["X_upper"] = 328;
  map[""] = 328;
  map = normalised(map);
  EXPECT_EQ(map["xy"], 0.5f);
  EXPECT_EQ(map["yaw"], 1.0f);
  EXPECT_EQ(map["X_upper"], 328.0f);
  EXPECT_EQ(map[""], 328.0f);
}

TEST(Normalisation, BoxEdgesAreTheOuterKeypointsAndItsWidthNeverScales) {
  // The hips now stick out beyond the shoulders on both sides; the height alone still sets the scale.
  auto map = worker_map();
  map["x_left_shoulder"] = 240;
  map["x_left_hip"] = 264;  // outer left-side keypoint
  map["x_right_shoulder"] = 136;  // outer right-side keypoint
  map["x_right_hip"] = 160;
  map["y_right_shoulder"] = 100;  // top 100
  map["y_left_hip"] = 356;        // bottom 356
  map = normalised(map);
  // centre x (264 + 136) / 2 = 200, scale 1/256
  EXPECT_EQ(map["x_left_hip"], 0.25f);
  EXPECT_EQ(map["x_right_shoulder"], -0.25f);
  EXPECT_EQ(map["x_left_elbow"], 0.375f);
}

TEST(Normalisation, MultipliesByOneReciprocalOfTheTorsoHeight) {
  // A torso 240 pixels high, centred at (200, 220). For a point 600 pixels above and left of the
  // centre, multiplying by the float reciprocal of 240 gives a different float than dividing by 240
  // (or than computing in double): the classifiers were trained on the reciprocal's rounding.
  auto map = worker_map();
  map["y_left_shoulder"] = 100;
  map["y_right_shoulder"] = 100;
  map["y_left_hip"] = 340;
  map["y_right_hip"] = 340;
  map["x_nose"] = -400;
  map["y_nose"] = -380;
  const float expected = -600.0f * (1.0f / 240.0f);
  ASSERT_NE(expected, -600.0f / 240.0f);
  map = normalised(map);
  EXPECT_EQ(map["x_nose"], expected);
  EXPECT_EQ(map["y_nose"], expected);
}

TEST(DerivedFeatures, ComputedFromNormalisedCoordinates) {
  auto map = normalised(worker_map());
  const struct {
    const char* key;
    float expected;
  } cases[] = {
      {"A", 0.375f - -0.75f},
      {"B", std::sqrt(1.125f * 1.125f + 0.5f * 0.5f)},
      {"C", 0.1953125f - -0.1953125f},
      {"D", std::sqrt(0.1796875f * 0.1796875f + 0.7265625f * 0.7265625f)},
      {"E", std::sqrt(0.5546875f * 0.5546875f + 0.25f * 0.25f)},
      {"F", 0.625f},  // (0.375, 0.5) from the nose
      {"G", 1.25f},   // (0.75, 1.0) from the nose
      {"H", 0.75f},
      {"I", 0.0234375f},
      {"J", 0.0625f},  // shoulders centred at 0, knees at 0.0625
  };
  for (const auto& c : cases) EXPECT_EQ(map.at(c.key), c.expected) << c.key;
}

TEST(DerivedFeatures, ExistingEntriesOfTheSameNameAreReplaced) {
  auto map = worker_map();
  map["A"] = 99.0f;
  map = normalised(map);
  EXPECT_EQ(map["A"], 1.125f);
  EXPECT_EQ(map.size(), 53u);
}

TEST(KeypointDistance, EuclideanInSinglePrecision) {
  KeypointMap map{{"x_a", 1.0f}, {"y_a", 2.0f}, {"x_b", 4.0f}, {"y_b", 6.0f}};
  EXPECT_EQ(ov::keypoint_distance(map, "a", "b"), 5.0f);
  EXPECT_EQ(ov::keypoint_distance(map, "b", "a"), 5.0f);
  EXPECT_EQ(ov::keypoint_distance(map, "a", "a"), 0.0f);

  // Here the float sum of squares rounds differently from a double one; the classifiers were trained
  // on the single-precision value.
  const float xa = -2.11946464f, ya = -2.44596839f, xb = -1.58346617f, yb = -0.620515585f;
  map = {{"x_a", xa}, {"y_a", ya}, {"x_b", xb}, {"y_b", yb}};
  const float dx = xa - xb, dy = ya - yb;
  const double ddx = double(xa) - double(xb), ddy = double(ya) - double(yb);
  ASSERT_NE(std::sqrt(dx * dx + dy * dy), static_cast<float>(std::sqrt(ddx * ddx + ddy * ddy)));
  EXPECT_EQ(ov::keypoint_distance(map, "a", "b"), std::sqrt(dx * dx + dy * dy));
}

TEST(DegenerateTorso, ZeroHeightGivesInfinitiesAndNaNsAndStillCompletes) {
  auto map = worker_map();
  for (const char* key : {"y_left_shoulder", "y_right_shoulder", "y_left_hip", "y_right_hip"}) map[key] = 228;
  map = normalised(map);
  EXPECT_EQ(map.size(), 53u);
  EXPECT_TRUE(std::isnan(map["y_left_shoulder"]));  // exactly at the centre: 0 * inf
  EXPECT_TRUE(std::isnan(map["x_nose"]));
  EXPECT_EQ(map["y_nose"], -kInf);
  EXPECT_EQ(map["y_left_knee"], kInf);
  EXPECT_EQ(map["x_left_wrist"], kInf);
  EXPECT_EQ(map["x_right_wrist"], -kInf);
  EXPECT_EQ(map["A"], kInf);
  EXPECT_TRUE(std::isnan(map["I"]));  // both hips sit on the centre line
  EXPECT_EQ(map["frame_number"], 42.0f);
}

TEST(DegenerateTorso, HipsAboveShouldersReverseEverySign) {
  auto map = worker_map();
  for (const char* key : {"y_left_shoulder", "y_right_shoulder"}) map[key] = 356;
  for (const char* key : {"y_left_hip", "y_right_hip"}) map[key] = 100;
  map["x_left_wrist"] = 328;
  map["y_left_wrist"] = 484;
  map = normalised(map);
  // centre (200, 228), scale 1 / (100 - 356) = -1/256
  EXPECT_EQ(map["x_left_wrist"], -0.5f);
  EXPECT_EQ(map["y_left_wrist"], -1.0f);
  EXPECT_EQ(map["y_left_shoulder"], -0.5f);
}

TEST(DegenerateTorso, ANaNBoxEdgeFallsBackToItsOtherKeypoint) {
  const struct {
    std::vector<const char*> lost;
  } cases[] = {{{"x_left_shoulder"}}, {{"x_left_hip"}},       {{"x_right_shoulder"}},
               {{"x_right_hip"}},     {{"y_left_shoulder"}}, {{"y_right_hip"}}};
  for (const auto& c : cases) {
    auto map = worker_map();
    // Both candidates of every edge give the same box here, so one lost keypoint changes nothing.
    map["x_left_hip"] = 260;
    map["x_right_hip"] = 140;
    map["y_right_shoulder"] = 100;
    map["y_left_hip"] = 356;
    for (const char* key : c.lost) map[key] = kNaN;
    map = normalised(map);
    EXPECT_EQ(map["x_left_wrist"], 0.375f) << c.lost[0];
    EXPECT_EQ(map["y_left_wrist"], -0.25f) << c.lost[0];
    EXPECT_TRUE(std::isnan(map[c.lost[0]])) << c.lost[0];
  }
}

TEST(DegenerateTorso, AnEdgeWithBothKeypointsLostSpreadsNaN) {
  auto map = worker_map();
  map["x_left_shoulder"] = kNaN;
  map["x_left_hip"] = kNaN;
  map = normalised(map);
  EXPECT_TRUE(std::isnan(map["x_nose"]));
  EXPECT_TRUE(std::isnan(map["x_right_ankle"]));
  EXPECT_TRUE(std::isnan(map["A"]));
  EXPECT_TRUE(std::isnan(map["B"]));  // distances mix x into every value
  EXPECT_EQ(map["y_nose"], -0.75f);   // the vertical axis does not use the lost edge
  EXPECT_EQ(map["I"], 0.0234375f);
}

TEST(BrokenPrecondition, AMissingKeypointIsAnErrorAndLeavesTheMapAlone) {
  for (const char* key : {"x_nose", "y_right_ankle", "x_left_shoulder", "y_right_hip"}) {
    auto map = worker_map();
    map.erase(key);
    const auto before = map;
    auto ok = ov::calculate_features(map);
    ASSERT_FALSE(ok) << key;
    EXPECT_NE(ok.error().message.find(key), std::string::npos);
    EXPECT_EQ(map, before) << key;
  }
}

// The model tools normalise their training data with their own implementation; both must agree to the
// last bit, or the classifiers are asked about rows unlike the ones they learnt from.
float vector_value(const nlohmann::json& value) {
  if (value.is_number()) return static_cast<float>(value.get<double>());
  const auto text = value.get<std::string>();
  if (text == "nan") return kNaN;
  if (text == "inf") return kInf;
  if (text == "-inf") return -kInf;
  throw std::runtime_error("unexpected value " + text);
}

TEST(SharedVectors, TheModelToolsNormaliseExactlyAsThePoseWorker) {
  std::ifstream file(OV_MODEL_TESTDATA_DIR "/normalisation.json");
  ASSERT_TRUE(file) << "no " OV_MODEL_TESTDATA_DIR "/normalisation.json";
  const auto cases = nlohmann::json::parse(file);
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const auto name = c.at("name").get<std::string>();
    KeypointMap map;
    for (const auto& [key, value] : c.at("input").items()) map[key] = vector_value(value);
    ASSERT_EQ(map.size(), 43u) << name;
    map = normalised(map);
    ASSERT_EQ(map.size(), c.at("expected").size()) << name;
    for (const auto& [key, value] : c.at("expected").items()) {
      ASSERT_TRUE(map.contains(key)) << name << ": " << key;
      const float expected = vector_value(value);
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(map[key])) << name << ": " << key << " = " << map[key];
      } else {
        EXPECT_EQ(map[key], expected) << name << ": " << key;
      }
    }
  }
}

}  // namespace
