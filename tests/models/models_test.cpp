// The three built model files, loaded from bytes with default session options as a pose worker loads
// them, run with ONNX Runtime on real photos and on generated posture rows.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "model_io.h"
#include "yolo.h"

namespace {

using ov::models_test::Tensor;

const std::string kModels = OV_MODELS_DIR;
const std::string kPhotos = OV_TEST_PHOTOS;
const std::string kTestdata = OV_MODEL_TESTDATA;
// Keypoints scored at or below this are not seen by the pose model; the pose file places them.
constexpr float kSeenScore = 0.3f;

const Tensor& output(const std::vector<std::pair<std::string, Tensor>>& outputs, const std::string& name) {
  for (const auto& [n, t] : outputs) {
    if (n == name) return t;
  }
  throw std::runtime_error("no output " + name);
}

ov::onnx::Session load(const std::string& file) {
  auto session = ov::models_test::load_session(kModels + "/" + file);
  if (!session) throw std::runtime_error(session.error().message);
  return std::move(*session);
}

TEST(PoseModel, DeclaresTheFrameContract) {
  auto session = load("yolov8n-pose.onnx");
  ASSERT_EQ(session.input_names(), std::vector<std::string>{"images"});
  auto shape = session.input_shape(0);
  ASSERT_TRUE(shape);
  EXPECT_EQ(*shape, (std::vector<std::int64_t>{1, 3, 480, 480}));
  EXPECT_EQ(session.output_names(), std::vector<std::string>{"output0"});
}

struct Photo {
  const char* file;
  bool person;
};

// Photos of people and of scenes, objects, animals and paintings without any.
const Photo kPhotoTable[] = {
    {"basketball1.png", true}, {"basketball2.png", true}, {"messi5.jpg", true},    {"astronaut.png", true},
    {"camera.png", true},      {"grace_hopper.jpg", true}, {"building.jpg", false}, {"home.jpg", false},
    {"leuvenA.jpg", false},    {"board.jpg", false},       {"baboon.jpg", false},   {"chelsea.png", false},
    {"starry_night.jpg", false}, {"rocket.jpg", false},    {"coffee.png", false},   {"left01.jpg", false},
};

TEST(PoseModel, TellsPhotosOfPeopleFromPhotosWithoutAtTheWorkersThreshold) {
  auto session = load("yolov8n-pose.onnx");
  for (const auto& photo : kPhotoTable) {
    SCOPED_TRACE(photo.file);
    cv::Mat bgr = cv::imread(kPhotos + "/" + photo.file, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    auto input = ov::models_test::prepare_pose_input(bgr);
    auto outputs = ov::models_test::run_all_outputs(session, "images", input.planes, {1, 3, 480, 480});
    ASSERT_TRUE(outputs) << outputs.error().message;
    const Tensor& out = output(*outputs, "output0");
    ASSERT_EQ(out.type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
    ASSERT_EQ(out.shape.size(), 3u);
    ASSERT_EQ(out.shape[1], 56);
    ASSERT_GE(out.shape[2], 1);
    const auto n = static_cast<std::size_t>(out.shape[2]);
    auto value = [&](std::size_t row, std::size_t column) { return static_cast<float>(out.data[row * n + column]); };
    // The model makes its runs of six candidates in turn and stops at the first that finds someone:
    // every run up to that one was made, the runs after it are zero rows.
    ASSERT_EQ(n % 6, 0u);
    std::size_t runs_made = 0;
    bool found = false;
    for (std::size_t run = 0; run < n / 6 && !found; ++run, ++runs_made) {
      for (std::size_t c = 6 * run; c < 6 * run + 6; ++c) found = found || value(4, c) > 0.7f;
    }
    EXPECT_EQ(found, photo.person);
    for (std::size_t c = 0; c < n; ++c) {
      bool zero = true;
      for (std::size_t row = 0; row < 56; ++row) zero = zero && value(row, c) == 0.0f;
      EXPECT_EQ(zero, c >= 6 * runs_made) << "candidate " << c << " of " << runs_made << " runs made";
    }
    if (!photo.person) continue;
    std::size_t best = 0;
    for (std::size_t c = 1; c < n; ++c) best = value(4, c) > value(4, best) ? c : best;
    auto at = [&](std::size_t row) { return value(row, best); };
    // Keypoints in input pixels, in COCO order: the nose above the shoulders, the shoulders above
    // the hips. MoveNet may place a point it sees just past the edge (its offsets are not clamped),
    // but never far from the 480 x 480 input; the points it does not see are placed on a body and
    // may lie anywhere below the picture.
    for (std::size_t k = 0; k < 17; ++k) {
      EXPECT_GE(at(7 + 3 * k), 0.0f);
      EXPECT_LE(at(7 + 3 * k), 1.0f);
      if (!(at(7 + 3 * k) > kSeenScore)) continue;
      EXPECT_GE(at(5 + 3 * k), -48.0f);
      EXPECT_LE(at(5 + 3 * k), 528.0f);
      EXPECT_GE(at(6 + 3 * k), -48.0f);
      EXPECT_LE(at(6 + 3 * k), 528.0f);
    }
    const float nose_y = at(6), shoulders_y = (at(6 + 15) + at(6 + 18)) / 2, hips_y = (at(6 + 33) + at(6 + 36)) / 2;
    EXPECT_LT(nose_y, shoulders_y);
    EXPECT_LT(shoulders_y, hips_y);
    // The box spans the confident keypoints.
    EXPECT_GT(at(2), 0.0f);
    EXPECT_GT(at(3), 0.0f);
  }
}

// Grace Hopper's portrait shows her head and shoulders only: the pose file puts the hips and legs it
// does not see where a standing body of her size has them, not where MoveNet guessed them (beside her
// shoulders, the ankles above her head), and keeps MoveNet's low scores for them.
TEST(PoseModel, PlacesTheLegsItDoesNotSeeBelowTheShoulders) {
  auto session = load("yolov8n-pose.onnx");
  cv::Mat bgr = cv::imread(kPhotos + "/grace_hopper.jpg", cv::IMREAD_COLOR);
  ASSERT_FALSE(bgr.empty());
  auto input = ov::models_test::prepare_pose_input(bgr);
  auto outputs = ov::models_test::run_all_outputs(session, "images", input.planes, {1, 3, 480, 480});
  ASSERT_TRUE(outputs) << outputs.error().message;
  const Tensor& out = output(*outputs, "output0");
  const auto n = static_cast<std::size_t>(out.shape[2]);
  std::size_t best = 0;
  for (std::size_t c = 1; c < n; ++c) best = out.data[4 * n + c] > out.data[4 * n + best] ? c : best;
  ASSERT_GT(out.data[4 * n + best], 0.7);
  auto x = [&](std::size_t k) { return static_cast<float>(out.data[(5 + 3 * k) * n + best]); };
  auto y = [&](std::size_t k) { return static_cast<float>(out.data[(6 + 3 * k) * n + best]); };
  auto score = [&](std::size_t k) { return static_cast<float>(out.data[(7 + 3 * k) * n + best]); };
  enum : std::size_t { kNose = 0, kLeftShoulder = 5, kRightShoulder = 6, kLeftHip = 11, kRightHip = 12,
                       kLeftKnee = 13, kRightKnee = 14, kLeftAnkle = 15, kRightAnkle = 16 };
  for (std::size_t k : {kNose, kLeftShoulder, kRightShoulder}) ASSERT_GT(score(k), kSeenScore) << k;
  const float shoulders = (y(kLeftShoulder) + y(kRightShoulder)) / 2;
  const float width = std::abs(x(kLeftShoulder) - x(kRightShoulder));
  const float hips = (y(kLeftHip) + y(kRightHip)) / 2;
  for (std::size_t k : {kLeftHip, kRightHip, kLeftKnee, kRightKnee, kLeftAnkle, kRightAnkle}) {
    SCOPED_TRACE(k);
    EXPECT_LE(score(k), kSeenScore);  // MoveNet's own score, kept
    EXPECT_GT(y(k), y(kNose));
  }
  // A torso one to two shoulder widths long, below the picture's bottom edge; the legs, which would
  // lie further down, collapse onto the edge.
  EXPECT_GT(hips - shoulders, 1.0f * width);
  EXPECT_LT(hips - shoulders, 2.0f * width);
  EXPECT_GT(hips, 480.0f);
  EXPECT_FLOAT_EQ(y(kLeftKnee), 480.0f);
  EXPECT_FLOAT_EQ(y(kRightKnee), 480.0f);
  EXPECT_FLOAT_EQ(y(kLeftAnkle), 480.0f);
  EXPECT_FLOAT_EQ(y(kRightAnkle), 480.0f);
  // The person's left side on the right of the picture, as for the shoulders MoveNet sees.
  EXPECT_EQ(x(kLeftHip) > x(kRightHip), x(kLeftShoulder) > x(kRightShoulder));
}

// output0 of the pose session on a frame prepared as the worker prepares it, as raw floats.
std::vector<float> raw_output0(const ov::onnx::Session& session, const cv::Mat& bgr) {
  auto input = ov::pose_input(bgr);
  if (!input) throw std::runtime_error(input.error().message);
  const std::array<std::int64_t, 4> shape{1, 3, ov::kPoseInputSize, ov::kPoseInputSize};
  auto tensor = ov::onnx::float_tensor(*input, shape);
  if (!tensor) throw std::runtime_error(tensor.error().message);
  auto outputs = session.run("images", **tensor, {"output0"});
  if (!outputs) throw std::runtime_error(outputs.error().message);
  auto info = ov::onnx::tensor_info(*outputs->at(0));
  if (!info || info->type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) throw std::runtime_error("output0 is not float");
  const auto* data = static_cast<const float*>(*ov::onnx::tensor_data(*outputs->at(0)));
  return std::vector<float>(data, data + info->element_count);
}

// A pool holds the pose model once: every worker's session is built over one prepared copy, whose
// weights (the main graph's and the If branch's own copy) the sessions read in place. Such sessions
// must answer exactly as a session built on its own from the file: output0 the same bit for bit, and
// so the same labels, on photos where the first run finds someone and on photos where the branch
// makes the two later runs. The pool's sessions also run without the memory pattern, which must not
// change a value either. Two sessions over the one copy are used in turn, so that one changing what
// the other reads would show.
TEST(PoseModel, SessionsOverOneSharedCopyAnswerBitForBitAsSessionsOfTheirOwn) {
  auto file = ov::read_whole_file(kModels + "/yolov8n-pose.onnx");
  ASSERT_TRUE(file);
  auto prepared = ov::onnx::PreparedModel::prepare(*file);
  ASSERT_TRUE(prepared) << prepared.error().message;
  ov::PoseSessions own{load("knn_upper.onnx"), load("knn_lower.onnx"), load("yolov8n-pose.onnx")};
  std::vector<ov::PoseSessions> workers;
  for (int k = 0; k < 2; ++k) {
    auto pose = ov::onnx::Session::from_prepared(*prepared, ov::onnx::SharedModel::kSessionSettings);
    ASSERT_TRUE(pose) << pose.error().message;
    workers.push_back({load("knn_upper.onnx"), load("knn_lower.onnx"), std::move(*pose)});
  }
  std::size_t with_people = 0;
  for (std::size_t p = 0; p < std::size(kPhotoTable); ++p) {
    const auto& photo = kPhotoTable[p];
    SCOPED_TRACE(photo.file);
    cv::Mat bgr = cv::imread(kPhotos + "/" + photo.file, cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const auto& worker = workers[p % workers.size()];
    const auto expected = raw_output0(own.pose, bgr);
    const auto shared = raw_output0(worker.pose, bgr);
    ASSERT_EQ(shared.size(), expected.size());
    EXPECT_EQ(std::memcmp(shared.data(), expected.data(), expected.size() * sizeof(float)), 0);

    const ov::WorkerFrame frame{bgr, static_cast<std::int32_t>(p)};
    auto expected_labels = ov::analyse_frame(own, frame);
    auto labels = ov::analyse_frame(worker, frame);
    ASSERT_TRUE(expected_labels) << expected_labels.error().message;
    ASSERT_TRUE(labels) << labels.error().message;
    EXPECT_EQ(labels->labels, expected_labels->labels);
    with_people += labels->labels[0] != "no_person";
  }
  EXPECT_GT(with_people, 0u);  // the classifiers ran, not only "no_person"
}

struct Classifier {
  const char* file;
  const char* set;
  std::int64_t width;
};

TEST(PostureClassifiers, AnswerGeneratedPosturesThroughTheirContract) {
  std::ifstream in(kTestdata + "/postures.json");
  ASSERT_TRUE(in);
  const auto postures = nlohmann::json::parse(in);
  for (const Classifier& c : {Classifier{"knn_upper.onnx", "upper", 31}, Classifier{"knn_lower.onnx", "lower", 15}}) {
    SCOPED_TRACE(c.file);
    auto session = load(c.file);
    ASSERT_EQ(session.input_names(), std::vector<std::string>{"float_input"});
    auto shape = session.input_shape(0);
    ASSERT_TRUE(shape);
    ASSERT_GE(shape->size(), 2u);
    EXPECT_EQ((*shape)[1], c.width);
    int right = 0, total = 0;
    for (const auto& sample : postures[c.set]) {
      auto row = sample["row"].get<std::vector<float>>();
      auto outputs = ov::models_test::run_all_outputs(session, "float_input", row, {1, c.width});
      ASSERT_TRUE(outputs) << outputs.error().message;
      const Tensor& label = output(*outputs, "label");
      const Tensor& probabilities = output(*outputs, "probabilities");
      ASSERT_EQ(label.type, ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
      ASSERT_EQ(label.shape.size(), 1u);
      ASSERT_FALSE(label.data.empty());
      ASSERT_EQ(probabilities.type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
      ASSERT_EQ(probabilities.data.size(), 12u);
      const double index = label.data[0];
      ASSERT_GE(index, 0);
      ASSERT_LT(index, 12);
      double sum = 0, best = 0;
      for (double p : probabilities.data) {
        sum += p;
        best = std::max(best, p);
      }
      EXPECT_NEAR(sum, 1.0, 1e-5);
      EXPECT_EQ(probabilities.data[static_cast<std::size_t>(index)], best);
      right += static_cast<std::int64_t>(index) == sample["class"].get<std::int64_t>();
      ++total;
    }
    ASSERT_GT(total, 0);
    EXPECT_GT(static_cast<double>(right) / total, 0.8) << right << " of " << total;
  }
}

}  // namespace
