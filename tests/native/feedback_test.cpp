#include "feedback.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ov::FrameResult;

std::vector<FrameResult> frames(const std::vector<std::string>& upper, const std::vector<std::string>& lower = {}) {
  std::vector<FrameResult> out;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    out.push_back({{upper[i], i < lower.size() ? lower[i] : "no_detection"}, static_cast<std::int32_t>(i * 6)});
  }
  return out;
}

std::vector<std::string> repeat(const std::string& label, std::size_t n) { return std::vector<std::string>(n, label); }

std::vector<std::string> split(const std::string& pattern) {  // "PPQ" -> {"hidden_hands", ..., "closed_position"}
  std::vector<std::string> out;
  for (char c : pattern) out.push_back(c == 'P' ? "hidden_hands" : c == 'Q' ? "closed_position" : "no_detection");
  return out;
}

struct Walk {
  std::vector<std::string> upper;
  std::vector<ov::PresentationDetection> expected;
};

TEST(FeedbackWindows, WalkCases) {
  const Walk cases[] = {
      // n = 5: too short for any detection
      {repeat("hidden_hands", 5), {}},
      // n = 10 of one label: windows at 0 and 5 pass, the one at 10 is past the end
      {repeat("hidden_hands", 10), {{"hidden_hands", 10, 0}}},
      // n = 12: the window at 10 holds two positions and fails
      {repeat("hidden_hands", 12), {{"hidden_hands", 10, 0}}},
      // one stray label per window does not break a detection
      {split("PPQPPPPPQP"), {{"hidden_hands", 10, 0}}},
      // first window with 3 matches: no detection at 0, the walk moves on to 1
      {split("PPQQPPPPPPP"), {{"hidden_hands", 5, 4}}},
      // a run beginning at n - 5 is never a detection
      {split("NNNNNPPPPP"), {}},
      // a run beginning at n - 6 is
      {split("NNNNPPPPPP"), {{"hidden_hands", 5, 4}}},
      // no_ labels and gestures never start a detection
      {repeat("no_person", 20), {}},
      {repeat("delivered_gestures", 20), {}},
  };
  for (const auto& c : cases) {
    const auto summary = ov::build_feedback(frames(c.upper));
    ASSERT_EQ(summary.detections.size(), c.expected.size()) << c.upper.size();
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(summary.detections[i].pose, c.expected[i].pose);
      EXPECT_EQ(summary.detections[i].len, c.expected[i].len);
      EXPECT_EQ(summary.detections[i].start, c.expected[i].start);
    }
  }
}

TEST(FeedbackWindows, UpperThenLowerAndPrintedLines) {
  ::testing::internal::CaptureStdout();
  const auto summary = ov::build_feedback(frames(repeat("hidden_hands", 10), repeat("crossing_legs", 10)));
  const auto printed = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(summary.detections.size(), 2u);
  EXPECT_EQ(summary.detections[0].pose, "hidden_hands");
  EXPECT_EQ(summary.detections[1].pose, "crossing_legs");
  EXPECT_EQ(printed, "Detections: 2\nGestures: 0\n");
  EXPECT_EQ(summary.feedback.items.at("hidden_hands"), 0);

  ::testing::internal::CaptureStdout();
  (void)ov::build_feedback(frames(repeat("hidden_hands", 5)));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Gestures: 0\n");  // fewer than 6: no detections line
}

// n frames holding `runs` detections of 15 frames of one pose, so the score is 3 per run.
ov::Grade grade_for(std::size_t n, std::size_t runs) {
  std::vector<std::string> upper(n, "no_detection");
  for (std::size_t r = 0; r < runs; ++r) {
    for (std::size_t p = 20 * r; p < 20 * r + 15; ++p) upper[p] = "closed_position";
  }
  return ov::build_feedback(frames(upper)).feedback.items.at("closed_position");
}

TEST(FeedbackGrades, LengthScaleAndScores) {
  EXPECT_EQ(grade_for(599, 1), 1);   // S = 1: 3 > 1, not > 3
  EXPECT_EQ(grade_for(600, 1), 1);   // S = 2: 3 > 2
  EXPECT_EQ(grade_for(1499, 1), 1);  // S = 2
  EXPECT_EQ(grade_for(1500, 1), 0);  // S = 3: 3 is not > 3
  EXPECT_EQ(grade_for(599, 2), 2);   // score 6 > 3
  EXPECT_EQ(grade_for(600, 2), 1);   // score 6 is not > 6
  EXPECT_EQ(grade_for(600, 3), 2);   // score 9 > 6
  EXPECT_EQ(grade_for(1500, 2), 1);  // 6 > 3, not > 9
}

TEST(FeedbackGrades, ShortDetectionsScoreOne) {
  auto upper = repeat("no_detection", 30);
  for (int p = 0; p < 10; ++p) upper[p] = "hidden_hands";
  const auto summary = ov::build_feedback(frames(upper));
  ASSERT_EQ(summary.detections.size(), 1u);
  EXPECT_EQ(summary.feedback.items.at("hidden_hands"), 0);  // score 1, not > S = 1
}

TEST(FeedbackNoPerson, EightyPercentBoundary) {
  auto eight = repeat("no_person", 8);
  eight.insert(eight.end(), {"delivered_gestures", "delivered_gestures"});
  const auto kept = ov::build_feedback(frames(eight));
  EXPECT_FALSE(kept.feedback.empty);  // 0.8 is not greater than 0.8
  EXPECT_EQ(kept.feedback.items.count("delivered_gestures"), 1u);

  auto nine = repeat("no_person", 9);
  nine.push_back("delivered_gestures");
  const auto empty = ov::build_feedback(frames(nine));
  EXPECT_TRUE(empty.feedback.empty);
  EXPECT_TRUE(empty.feedback.items.empty());
  EXPECT_EQ(empty.feedback.gestures_perc, 0.0f);
}

TEST(FeedbackNoPerson, DetectionsSurviveAnEmptyResult) {
  auto upper = repeat("no_person", 50);
  auto lower = repeat("no_person", 50);
  for (int p = 0; p < 10; ++p) lower[p] = "bodyweight_one_leg";
  const auto summary = ov::build_feedback(frames(upper, lower));
  EXPECT_TRUE(summary.feedback.empty);
  ASSERT_EQ(summary.detections.size(), 1u);
  EXPECT_EQ(summary.detections[0].pose, "bodyweight_one_leg");
}

TEST(FeedbackGestures, BandEdgesAtTwentyFive) {
  const struct {
    std::size_t gestures;
    ov::Grade grade;
  } cases[] = {{5, 0}, {4, 1}, {8, 1}, {2, 2}, {11, 2}, {0, 2}, {3, 1}, {10, 1}};
  for (const auto& c : cases) {
    auto upper = repeat("no_detection", 25);
    for (std::size_t p = 0; p < c.gestures; ++p) upper[p * 2] = "delivered_gestures";
    const auto summary = ov::build_feedback(frames(upper, repeat("delivered_gestures", 25)));
    EXPECT_EQ(summary.feedback.items.at("delivered_gestures"), c.grade) << c.gestures;
    EXPECT_EQ(summary.feedback.gestures_perc, static_cast<float>(c.gestures) / 25.0f);
  }
}

TEST(FeedbackEmptyInput, NaNShareAndGradeTwo) {
  ::testing::internal::CaptureStdout();
  const auto summary = ov::build_feedback({});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Gestures: 0\n");
  EXPECT_FALSE(summary.feedback.empty);
  EXPECT_TRUE(std::isnan(summary.feedback.gestures_perc));
  EXPECT_TRUE(summary.detections.empty());
  EXPECT_EQ(summary.feedback.items, (std::map<std::string, ov::Grade>{{"delivered_gestures", 2}}));
}

}  // namespace
