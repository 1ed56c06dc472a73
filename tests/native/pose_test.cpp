/*
 * Tests the pose stage's helpers: picking candidate rows above the confidence cut, ordering them,
 * turning one 56-value row into a named keypoint map scaled to the source frame, building the
 * planar 480x480 RGB input from a BGR frame, and reading model output tensors back into rows. Each
 * test builds its input by hand, so every expected number can be traced without running a model.
 */
#include "yolo.h"

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Builds a 56-value row with the confidence at index 4 and every other value zero; keypoint k's x,
// y and confidence sit at 5 + 3k, 6 + 3k and 7 + 3k, as the keypoint test below writes them.
ov::CandidateRow row_with(float confidence, float tag = 0.0f) {
  ov::CandidateRow row(56, 0.0f);
  row[0] = tag;  // box values are never read: use one to tell rows apart
  row[4] = confidence;
  return row;
}

TEST(PoseCandidates, ThresholdIsStrictlyAboveSevenTenthsAsFloat) {
  // std::nextafter gives the floats directly on either side of 0.7f, so the boundary is checked
  // with no gap in which a looser comparison could hide.
  const float just_above = std::nextafter(0.7f, 1.0f);
  const float just_below = std::nextafter(0.7f, 0.0f);
  auto kept = ov::keep_confident_candidates(
      {row_with(0.7f, 1), row_with(just_above, 2), row_with(just_below, 3), row_with(std::nanf(""), 4), row_with(0.95f, 5)});
  // Only tags 2 and 5 survive: 0.7f itself fails the strict test and NaN fails every comparison.
  // The survivors keep their input order rather than being sorted, since 5 has the higher
  // confidence yet comes second.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0][0], 2);
  EXPECT_EQ(kept[1][0], 5);
  // 0.7 as a double lies above 0.7f: a row holding exactly 0.7f must still fail
  EXPECT_TRUE(ov::keep_confident_candidates({row_with(static_cast<float>(0.7), 6)}).empty());
}

TEST(PoseCandidates, HighestFirstAndTiesKeepOutputOrder) {
  // Two rows tie at 0.9, and the expected 2 before 3 shows a descending sort that keeps the output
  // order among equals.
  std::vector<ov::CandidateRow> rows{row_with(0.8f, 1), row_with(0.9f, 2), row_with(0.9f, 3), row_with(0.75f, 4)};
  ov::sort_pose_candidates(rows);
  std::vector<float> tags;
  for (const auto& r : rows) tags.push_back(r[0]);
  EXPECT_EQ(tags, (std::vector<float>{2, 3, 1, 4}));
}

TEST(PoseKeypoints, ScaledBackToTheSourceFrame) {
  auto row = row_with(0.9f);
  row[5 + 3 * 5] = 240;  // left shoulder x
  row[6 + 3 * 5] = 120;  // left shoulder y
  row[7 + 3 * 9] = 0.6f; // left wrist confidence
  // Coordinates come in the 480x480 model frame and are scaled by width / 480 and height / 480:
  // 240 * 1920 / 480 = 960 and 120 * 1080 / 480 = 270, while a 640x480 frame gives 320 and 120.
  const struct {
    std::int32_t width, height;
    float x, y;
  } cases[] = {{1920, 1080, 960, 270}, {640, 480, 320, 120}, {320, 240, 160, 60}};
  for (const auto& c : cases) {
    auto map = ov::keypoint_map(row, 42, c.width, c.height);
    ASSERT_TRUE(map);
    // A full 56-value row yields exactly 43 entries, with the frame number and the detection
    // confidence among them.
    EXPECT_EQ(map->size(), 43u);
    EXPECT_EQ(map->at("x_left_shoulder"), c.x);
    EXPECT_EQ(map->at("y_left_shoulder"), c.y);
    EXPECT_EQ(map->at("frame_number"), 42.0f);
    EXPECT_EQ(map->at("confidence"), 0.9f);
    EXPECT_EQ(map->at("c_left_wrist"), 0.6f);
  }
  // Only some keypoints carry their confidence into the map; these two loops pin down which ones
  // are kept and which are dropped.
  auto map = *ov::keypoint_map(row, 0, 1920, 1080);
  for (const char* kept : {"c_nose", "c_left_eye", "c_right_eye", "c_left_wrist", "c_right_wrist", "c_left_knee", "c_right_knee"}) {
    EXPECT_EQ(map.count(kept), 1u) << kept;
  }
  for (const char* dropped : {"c_left_ear", "c_left_shoulder", "c_left_elbow", "c_left_hip", "c_left_ankle"}) {
    EXPECT_EQ(map.count(dropped), 0u) << dropped;
  }
  // A row one value short of 56 gives no map at all.
  EXPECT_FALSE(ov::keypoint_map(ov::CandidateRow(55, 0.9f), 0, 640, 480));
}

TEST(PoseInput, PlanarRgbOfTheNearestNeighbourResize) {
  // 2x2 BGR frame: each pixel becomes a 240x240 block of the 480x480 input.
  cv::Mat frame(2, 2, CV_8UC3);
  frame.at<cv::Vec3b>(0, 0) = {255, 0, 0};    // blue
  frame.at<cv::Vec3b>(0, 1) = {0, 255, 0};    // green
  frame.at<cv::Vec3b>(1, 0) = {0, 0, 255};    // red
  frame.at<cv::Vec3b>(1, 1) = {51, 102, 204};
  auto input = ov::pose_input(frame);
  ASSERT_TRUE(input);
  ASSERT_EQ(input->size(), 3u * 480 * 480);
  // The input is planar: channel c, row y, column x sit at c * 480 * 480 + y * 480 + x, with
  // channel 0 red because the BGR frame is swapped to RGB, and each byte is divided by 255.
  const auto at = [&](int c, int y, int x) { return (*input)[static_cast<std::size_t>(c * 480 * 480 + y * 480 + x)]; };
  EXPECT_EQ(at(2, 10, 10), 1.0f);   // top-left is blue
  EXPECT_EQ(at(0, 10, 10), 0.0f);
  EXPECT_EQ(at(1, 10, 300), 1.0f);  // top-right is green
  EXPECT_EQ(at(0, 300, 10), 1.0f);  // bottom-left is red
  // The last pixel checks the division by 255 on a colour whose three bytes all differ, so a
  // swapped or shared channel would show.
  EXPECT_EQ(at(0, 479, 479), 204.0f / 255.0f);
  EXPECT_EQ(at(1, 479, 479), 102.0f / 255.0f);
  EXPECT_EQ(at(2, 479, 479), 51.0f / 255.0f);

  EXPECT_FALSE(ov::pose_input(cv::Mat()));                       // nothing to convert
  EXPECT_FALSE(ov::pose_input(cv::Mat(4, 4, CV_16UC3, cv::Scalar(0))));  // not 8-bit pixels
}

TEST(PoseInput, SameAsConvertingTheWholeFrameFirst) {
  // The worker swaps the channels after the resize; the input must not differ from converting the
  // whole frame first, for frames smaller and larger than the input.
  for (const auto& size : {cv::Size(1920, 1080), cv::Size(333, 200), cv::Size(3840, 2160)}) {
    // cv::randu fills each channel independently over all byte values, so a wrong channel swap or
    // a wrong resize position would change the result.
    cv::Mat frame(size, CV_8UC3);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat rgb;
    cv::Mat reference;
    cv::cvtColor(frame, rgb, cv::COLOR_BGR2RGB);
    cv::resize(rgb, reference, cv::Size(480, 480), 0, 0, cv::INTER_NEAREST);
    auto input = ov::pose_input(frame);
    ASSERT_TRUE(input);
    // The reference is interleaved RGB, read as pixel[3 * i + c], while the input is planar, so
    // the same value is looked up at c * 480 * 480 + i; the comparison is exact, with no
    // tolerance.
    const std::uint8_t* pixel = reference.ptr<std::uint8_t>();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < 480u * 480u; ++i) {
      for (std::size_t c = 0; c < 3; ++c) differing += (*input)[c * 480 * 480 + i] != static_cast<float>(pixel[3 * i + c]) / 255.0f;
    }
    EXPECT_EQ(differing, 0u) << size;
  }
}

TEST(PoseOutput, RowsAreColumnsOfTheSecondAxis) {
  // [1, 56, 3]: candidate i holds value j at [0][j][i].
  std::vector<float> data(56 * 3);
  // Value 100 * i + j is stored at flat index j * 3 + i, so after the transpose rows[i][j] must
  // read 100 * i + j: 204 for candidate 2, value 4, and 155 for candidate 1, value 55.
  for (int j = 0; j < 56; ++j) {
    for (int i = 0; i < 3; ++i) data[static_cast<std::size_t>(j * 3 + i)] = static_cast<float>(100 * i + j);
  }
  const std::array<std::int64_t, 3> shape{1, 56, 3};
  auto value = ov::onnx::float_tensor(data, shape);
  ASSERT_TRUE(value);
  auto rows = ov::candidate_rows(**value);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[2][4], 204.0f);
  EXPECT_EQ((*rows)[1][55], 155.0f);

  // A tensor without three axes, and one whose second axis is shorter than 56, both fail; a third
  // axis of 0 is valid output that holds no candidates.
  std::vector<float> flat(10);
  const std::array<std::int64_t, 2> two_axes{1, 10};
  EXPECT_FALSE(ov::candidate_rows(**ov::onnx::float_tensor(flat, two_axes)));
  const std::array<std::int64_t, 3> short_rows{1, 4, 2};
  EXPECT_FALSE(ov::candidate_rows(**ov::onnx::float_tensor(std::span(flat).first(8), short_rows)));
  const std::array<std::int64_t, 3> no_candidates{1, 56, 0};
  auto none = ov::candidate_rows(**ov::onnx::float_tensor(std::span(flat).first(0), no_candidates));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
