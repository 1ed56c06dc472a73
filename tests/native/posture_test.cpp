/*
 * Tests the posture checks and the classifier call against small fixture ONNX models.
 * lower_body_unreliable and closed_position_confirmed are driven with hand-made keypoint maps at
 * their exact boundaries, and max_probability with NaN and infinite inputs. classify_posture then
 * runs on the upper and lower paths with fixture models that answer a fixed class, expect one
 * exact input row, have too narrow an input or break the expected outputs, so each kind of result
 * is reached. Sessions are loaded once per fixture name and shared by every test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app_handle.h"
#include "corrections.h"
#include "knn.h"

namespace {

using ov::KeypointMap;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The classifiers' feature lists in column order, written out independently of the code under test.
const std::vector<std::string> kUpper = {
    "x_left_shoulder", "x_right_shoulder", "x_left_elbow", "x_right_elbow", "x_left_wrist", "x_right_wrist",
    "x_left_hip", "x_right_hip",
    "y_nose", "y_left_eye", "y_right_eye", "y_left_shoulder", "y_right_shoulder", "y_left_elbow", "y_right_elbow",
    "y_left_wrist", "y_right_wrist", "y_left_hip", "y_right_hip",
    "c_nose", "c_left_eye", "c_right_eye", "c_left_wrist", "c_right_wrist",
    "A", "B", "C", "D", "E", "F", "G"};
// kUpper holds 31 entries (8 x, 11 y, 5 confidences and 7 single-letter features), the count the
// width error below quotes; this lower list holds 15, so a lower model needs at least 15 input
// columns.
const std::vector<std::string> kLower = {
    "x_left_hip", "x_right_hip", "x_left_knee", "x_right_knee", "x_left_ankle", "x_right_ankle",
    "y_left_hip", "y_right_hip", "y_left_knee", "y_right_knee", "y_left_ankle", "y_right_ankle",
    "H", "I", "J"};

// Every entry either classifier or check reads. The values are the ones the "rows_*" fixture models
// expect: the upper feature at position j holds (j + 1) / 4, any other lower feature 10 + (j + 1) / 4.
// The knees are confidently found, so the lower body counts as reliable.
KeypointMap probe_map() {
  KeypointMap map;
  for (std::size_t j = 0; j < kUpper.size(); ++j) map[kUpper[j]] = static_cast<float>(j + 1) / 4;
  // try_emplace leaves the features both lists share at their upper value: x_left_hip, upper
  // position 6, stays 7 / 4 = 1.75 instead of the lower 10 + 1 / 4 = 10.25.
  for (std::size_t j = 0; j < kLower.size(); ++j) map.try_emplace(kLower[j], 10 + static_cast<float>(j + 1) / 4);
  // Only the leg check reads the knee confidences, and 0.95 is not below 0.9, so the legs count as
  // reliable.
  map["c_left_knee"] = 0.95f;
  map["c_right_knee"] = 0.95f;
  return map;
}

// Mean wrist height minus mean elbow height, and x_left_wrist - x_right_wrist.
KeypointMap with_hands(KeypointMap map, float wrists_below_elbows, float wrist_spread) {
  // Overwriting the elbows and wrists moves the map off the row the rows_* models expect, so those
  // tests use probe_map directly.
  map["y_left_elbow"] = 0.25f;
  map["y_right_elbow"] = 0.25f;
  map["y_left_wrist"] = 0.25f + wrists_below_elbows;
  map["y_right_wrist"] = 0.25f + wrists_below_elbows;
  map["x_right_wrist"] = -0.5f;
  map["x_left_wrist"] = -0.5f + wrist_spread;
  return map;
}

// Knees 0.4 torso heights below the hips and found with little confidence: legs out of the picture.
KeypointMap with_unreliable_legs(KeypointMap map) {
  map["y_left_hip"] = 0.5f;
  map["y_right_hip"] = 0.5f;
  map["y_left_knee"] = 0.9f;
  map["y_right_knee"] = 0.9f;
  map["c_left_knee"] = 0.5f;
  map["c_right_knee"] = 0.5f;
  return map;
}

// Wrists 0.05 below the elbows and 0.1 apart pass both wrist tests; 0.3 below and 0.25 apart fail
// both.
const KeypointMap kConfirmed = with_hands(probe_map(), 0.05f, 0.1f);
const KeypointMap kUnconfirmed = with_hands(probe_map(), 0.3f, 0.25f);

const ov::onnx::Session& model(const std::string& name) {
  // Sessions are cached by name in a std::map, whose elements stay put when others are added, so
  // the returned references remain valid for the whole run; a load failure throws and fails the
  // calling test.
  static std::map<std::string, ov::onnx::Session> sessions;
  if (auto it = sessions.find(name); it != sessions.end()) return it->second;
  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/classifiers/" + name + ".onnx");
  if (!bytes) throw std::runtime_error(bytes.error().message);
  auto session = ov::onnx::Session::from_bytes(*bytes);
  if (!session) throw std::runtime_error(name + ": " + session.error().message);
  return sessions.emplace(name, std::move(*session)).first->second;
}

std::string classify(const std::string& model_name, const std::string& file, const KeypointMap& map) {
  auto label = ov::classify_posture(model_name, model(file), map);
  // Folding the error into the returned string lets a single EXPECT_EQ check either a label or the
  // exact error text.
  return label ? *label : "error: " + label.error().message;
}

bool fails(const std::string& model_name, const std::string& file, const KeypointMap& map) {
  return !ov::classify_posture(model_name, model(file), map);
}

TEST(LowerBodyUnreliable, AllFourConditionsStrictlyInSinglePrecision) {
  // Unreliable needs both hip-minus-knee differences above -0.65 and both knee confidences below
  // 0.9, each strictly. With a hip at 0, a knee at 0.65 gives exactly -0.65 and fails, while
  // 0.6499 passes. Any NaN makes its comparison false, and knees at -inf make the difference +inf,
  // which still counts.
  const struct {
    const char* what;
    float y_left_hip, y_left_knee, y_right_hip, y_right_knee, c_left_knee, c_right_knee;
    bool expected;
  } cases[] = {
      {"knees just below the hips, weakly found", 0.5f, 0.9f, 0.5f, 0.9f, 0.5f, 0.5f, true},
      {"knees above the hips", 0.5f, 0.2f, 0.5f, 0.1f, 0.5f, 0.5f, true},
      {"left difference exactly -0.65", 0.0f, 0.65f, 0.5f, 0.9f, 0.5f, 0.5f, false},
      {"left difference just above -0.65", 0.0f, 0.6499f, 0.5f, 0.9f, 0.5f, 0.5f, true},
      {"right difference exactly -0.65", 0.5f, 0.9f, 0.0f, 0.65f, 0.5f, 0.5f, false},
      {"left knee confidence exactly 0.9", 0.5f, 0.9f, 0.5f, 0.9f, 0.9f, 0.5f, false},
      {"left knee confidence just below 0.9", 0.5f, 0.9f, 0.5f, 0.9f, 0.8999f, 0.5f, true},
      {"right knee confidence exactly 0.9", 0.5f, 0.9f, 0.5f, 0.9f, 0.5f, 0.9f, false},
      {"NaN left hip", kNaN, 0.9f, 0.5f, 0.9f, 0.5f, 0.5f, false},
      {"NaN left knee", 0.5f, kNaN, 0.5f, 0.9f, 0.5f, 0.5f, false},
      {"NaN right hip", 0.5f, 0.9f, kNaN, 0.9f, 0.5f, 0.5f, false},
      {"NaN right knee", 0.5f, 0.9f, 0.5f, kNaN, 0.5f, 0.5f, false},
      {"NaN left confidence", 0.5f, 0.9f, 0.5f, 0.9f, kNaN, 0.5f, false},
      {"NaN right confidence", 0.5f, 0.9f, 0.5f, 0.9f, 0.5f, kNaN, false},
      {"degenerate torso: knees at -inf", 0.5f, -kInf, 0.5f, -kInf, 0.5f, 0.5f, true},
  };
  for (const auto& c : cases) {
    const KeypointMap map{{"y_left_hip", c.y_left_hip},   {"y_left_knee", c.y_left_knee},
                          {"y_right_hip", c.y_right_hip}, {"y_right_knee", c.y_right_knee},
                          {"c_left_knee", c.c_left_knee}, {"c_right_knee", c.c_right_knee}};
    EXPECT_EQ(ov::lower_body_unreliable(map), c.expected) << c.what;
  }
}

TEST(ClosedPositionConfirmed, MeanWristNearMeanElbowAndHandsTogether) {
  // Confirmed needs the mean wrist height minus the mean elbow height below 0.1 and x_left_wrist -
  // x_right_wrist below 0.2, both strict and signed. So wrists 0.4 above the elbows, or crossed
  // hands at -0.5, still pass, and (0.4 - 0.3) / 2 = 0.05 passes though one wrist is far below.
  const struct {
    const char* what;
    float y_left_wrist, y_right_wrist, y_left_elbow, y_right_elbow, x_left_wrist, x_right_wrist;
    bool expected;
  } cases[] = {
      {"wrists 0.05 below elbows, 0.1 apart", 0.05f, 0.05f, 0.0f, 0.0f, 0.1f, 0.0f, true},
      {"wrists 0.3 below elbows", 0.3f, 0.3f, 0.0f, 0.0f, 0.1f, 0.0f, false},
      {"wrists 0.25 apart", 0.05f, 0.05f, 0.0f, 0.0f, 0.25f, 0.0f, false},
      {"means differ by exactly 0.1", 0.1f, 0.1f, 0.0f, 0.0f, 0.1f, 0.0f, false},
      {"wrists exactly 0.2 apart", 0.05f, 0.05f, 0.0f, 0.0f, 0.2f, 0.0f, false},
      {"the means decide, not one arm", 0.4f, -0.3f, 0.0f, 0.0f, 0.1f, 0.0f, true},
      {"wrists above the elbows", -0.4f, -0.4f, 0.0f, 0.0f, 0.1f, 0.0f, true},
      {"hands crossed", 0.05f, 0.05f, 0.0f, 0.0f, -0.5f, 0.0f, true},
      {"NaN left wrist y", kNaN, 0.05f, 0.0f, 0.0f, 0.1f, 0.0f, false},
      {"NaN right elbow y", 0.05f, 0.05f, 0.0f, kNaN, 0.1f, 0.0f, false},
      {"NaN left wrist x", 0.05f, 0.05f, 0.0f, 0.0f, kNaN, 0.0f, false},
      {"NaN right wrist x", 0.05f, 0.05f, 0.0f, 0.0f, 0.1f, kNaN, false},
  };
  for (const auto& c : cases) {
    const KeypointMap map{{"y_left_wrist", c.y_left_wrist},   {"y_right_wrist", c.y_right_wrist},
                          {"y_left_elbow", c.y_left_elbow},   {"y_right_elbow", c.y_right_elbow},
                          {"x_left_wrist", c.x_left_wrist},   {"x_right_wrist", c.x_right_wrist}};
    EXPECT_EQ(ov::closed_position_confirmed(map), c.expected) << c.what;
  }
}

TEST(MaxProbability, PassesOverNaN) {
  // NaN entries are skipped; when nothing else is left, as with an empty list or all NaN, the
  // result is NaN.
  const struct {
    std::vector<float> values;
    float expected;  // NaN: the result must be NaN
  } cases[] = {
      {{0.2f, 0.8f}, 0.8f},   {{0.5f}, 0.5f},        {{kNaN, 0.3f, kNaN}, 0.3f}, {{0.3f, kNaN}, 0.3f},
      {{-kInf, 0.1f}, 0.1f},  {{kNaN, kNaN}, kNaN},  {{}, kNaN},
  };
  for (const auto& c : cases) {
    const float p = ov::max_probability(c.values);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(p)) << c.values.size();
    } else {
      EXPECT_EQ(p, c.expected) << c.values.size();
    }
  }
}

TEST(ClassifyPosture, EveryClassIndexOnBothPaths) {
  const char* labels[] = {"closed_position", "no_detection",  "delivered_gestures",  "giving_the_back",
                          "hidden_hands",    "no_detection",  "no_detection",        "hands_touching_face",
                          "crossing_legs",   "no_detection",  "no_detection",        "bodyweight_one_leg"};
  // Fixture class_i always answers class i; indices 1, 5, 6, 9 and 10 have no posture name and
  // give no_detection.
  for (int index = 0; index < 12; ++index) {
    const std::string file = "class_" + std::to_string(index);
    EXPECT_EQ(classify("upper", file, kConfirmed), labels[index]) << index;
    // The lower path never asks the wrists, so an unconfirmed closed position stands there.
    EXPECT_EQ(classify("lower", file, kUnconfirmed), labels[index]) << index;
  }
}

TEST(ClassifyPosture, UpperClosedPositionNeedsTheWristsToConfirmIt) {
  // Wrists too low, or too far apart, each on its own turns an upper class 0 into no_detection;
  // the lower path keeps class 0 even when both fail.
  EXPECT_EQ(classify("upper", "class_0", with_hands(probe_map(), 0.05f, 0.1f)), "closed_position");
  EXPECT_EQ(classify("upper", "class_0", with_hands(probe_map(), 0.3f, 0.1f)), "no_detection");
  EXPECT_EQ(classify("upper", "class_0", with_hands(probe_map(), 0.05f, 0.25f)), "no_detection");
  EXPECT_EQ(classify("lower", "class_0", with_hands(probe_map(), 0.3f, 0.25f)), "closed_position");
}

// A maximum of exactly 0.5 keeps the class, and a NaN maximum is not taken as below half; only a
// real maximum under 0.5 gives no_detection, on both paths.
TEST(ClassifyPosture, HighestProbabilityBelowHalfIsNoDetection) {
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"probabilities_half", "delivered_gestures"},
      {"probabilities_below_half", "no_detection"},
      {"probabilities_all_nan", "delivered_gestures"},
      {"probabilities_nan_and_low", "no_detection"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify("upper", c.file, kConfirmed), c.expected) << c.file;
    EXPECT_EQ(classify("lower", c.file, kConfirmed), c.expected) << c.file;
  }
}

TEST(ClassifyPosture, UnreliableLegsSkipTheLowerModel) {
  // This model cannot answer (it has no "probabilities"), so only a call that skips it succeeds.
  const KeypointMap legs_out = with_unreliable_legs(kConfirmed);
  EXPECT_EQ(classify("lower", "broken_no_probabilities", legs_out), "no_detection");
  // With reliable legs the skip is not taken, so the model runs and its fault surfaces.
  EXPECT_TRUE(fails("lower", "broken_no_probabilities", kConfirmed));
  // The upper path ignores the legs and runs its model regardless.
  EXPECT_EQ(classify("upper", "class_2", legs_out), "delivered_gestures");
}

TEST(ClassifyPosture, EveryModelNameButUpperTakesTheLowerPath) {
  // The match is exact: a different case, a trailing space or a prefix all choose the lower path.
  // This shows in the leg skip, which only the lower path takes, and in class 0 standing without
  // the wrist check.
  for (const char* name : {"lower", "", "Upper", "upper ", "knn_upper"}) {
    EXPECT_EQ(classify(name, "broken_no_probabilities", with_unreliable_legs(kUnconfirmed)), "no_detection")
        << '"' << name << '"';
    EXPECT_EQ(classify(name, "class_0", kUnconfirmed), "closed_position") << '"' << name << '"';
  }
}

TEST(ClassifyPosture, TheModelReceivesItsListInOrderPaddedWithZeros) {
  // The rows_* models answer class 2 for exactly the expected row and class 3 for any other.
  EXPECT_EQ(classify("upper", "rows_upper_33", probe_map()), "delivered_gestures");
  EXPECT_EQ(classify("lower", "rows_lower_15", probe_map()), "delivered_gestures");
  EXPECT_EQ(classify("lower", "rows_upper_33", probe_map()), "giving_the_back");
  EXPECT_EQ(classify("upper", "rows_lower_15", probe_map()), "error: the classifier's input width 15 is smaller "
                                                              "than its 31 features");
  // Raising the first entry, the last entry and the last confidence by one each breaks the match,
  // so every value must arrive at its own position.
  for (const char* key : {"x_left_shoulder", "G", "c_right_wrist"}) {
    auto map = probe_map();
    map[key] += 1.0f;
    EXPECT_EQ(classify("upper", "rows_upper_33", map), "giving_the_back") << key;
  }
  for (const char* key : {"x_left_hip", "J", "y_right_ankle"}) {
    auto map = probe_map();
    map[key] += 1.0f;
    EXPECT_EQ(classify("lower", "rows_lower_15", map), "giving_the_back") << key;
  }
}

TEST(ClassifyPosture, AModelNarrowerThanItsListIsAnError) {
  // Width 30 is one short of the upper list but wide enough for the lower 15, and width 14 is one
  // short of that.
  EXPECT_TRUE(fails("upper", "width_30", kConfirmed));
  EXPECT_EQ(classify("lower", "width_30", kConfirmed), "delivered_gestures");
  EXPECT_TRUE(fails("lower", "width_14", kConfirmed));
  // Checked before the legs are looked at: a narrow model fails on every frame, not only on some.
  EXPECT_TRUE(fails("lower", "width_14", with_unreliable_legs(kConfirmed)));
}

TEST(ClassifyPosture, AModelThatBreaksTheInterfaceIsAnError) {
  const struct {
    const char* file;
    const char* reason;  // part of the error text, so each model fails for the reason it was made for
  } cases[] = {
      {"broken_no_probabilities", "\"probabilities\""},
      {"broken_no_label", "\"label\""},
      {"broken_label_12", "class index 12"},
      {"broken_label_negative", "class index -1"},
      {"broken_label_float", "\"label\" is not a 64-bit integer"},
      {"broken_label_empty", "\"label\" is not a one-dimensional tensor with an element"},
      {"broken_label_2d", "\"label\" is not a one-dimensional tensor with an element"},
      {"broken_probabilities_empty", "\"probabilities\" is empty"},
      {"broken_probabilities_double", "\"probabilities\" is not a 32-bit float"},
      {"broken_width_free", "width is not a positive number"},
      {"broken_width_zero", "width is not a positive number"},
      {"broken_input_1d", "fewer than two dimensions"},
      {"broken_input_sequence", "not a tensor"},
      {"broken_no_input", "no input"},
  };
  for (const auto& c : cases) {
    // kConfirmed keeps the legs reliable, so the lower path also runs each model and meets the
    // same fault.
    for (const char* name : {"upper", "lower"}) {
      auto label = ov::classify_posture(name, model(c.file), kConfirmed);
      ASSERT_FALSE(label) << c.file << ' ' << name << ": " << *label;
      EXPECT_NE(label.error().message.find(c.reason), std::string::npos) << c.file << ": " << label.error().message;
    }
  }
}

TEST(ClassifyPosture, AMissingMapEntryIsAnError) {
  const struct {
    const char* model_name;
    const char* key;
  } cases[] = {{"upper", "G"}, {"upper", "y_nose"}, {"lower", "J"}, {"lower", "c_left_knee"}, {"lower", "x_left_hip"}};
  for (const auto& c : cases) {
    // class_2 needs no wrist check, so the erased key is the only cause of failure, and its name
    // must appear in the error; c_left_knee is read by the leg check, not as a classifier column.
    auto map = kConfirmed;
    map.erase(c.key);
    auto label = ov::classify_posture(c.model_name, model("class_2"), map);
    ASSERT_FALSE(label) << c.key;
    EXPECT_NE(label.error().message.find(c.key), std::string::npos) << label.error().message;
  }
}

}  // namespace
