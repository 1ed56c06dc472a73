// The worker's life with real ONNX Runtime sessions over tiny fixture models.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "recording_app_handle.h"
#include "test_videos.h"
#include "yolo.h"

namespace {

namespace fs = std::filesystem;
using ov::FrameResult;
using ov::WorkerFrame;

// OV_FIXTURE_DIR is a path string supplied at build time; every fixture model is read from under
// it.
const fs::path kFixtures = OV_FIXTURE_DIR;

// A resource folder with the chosen classifier fixtures as knn_upper.onnx / knn_lower.onnx.
fs::path resources(const std::string& name, const char* upper, const char* lower) {
  auto dir = ov::testing::scratch_dir("worker-" + name);
  fs::create_directories(dir / "models");
  // A null name leaves that classifier file absent, which the start-up test uses to make one model
  // missing.
  if (upper) fs::copy_file(kFixtures / "classifiers" / upper, dir / "models" / "knn_upper.onnx");
  if (lower) fs::copy_file(kFixtures / "classifiers" / lower, dir / "models" / "knn_lower.onnx");
  return dir;
}

// Holds the sending end of the frame queue and the receiving end of the result queue, while
// run_pose_worker runs on its own thread with the other two ends. outcome starts as an error and
// is read only after the thread has been joined.
struct Worker {
  ov::Sender<WorkerFrame> frames;
  ov::Receiver<FrameResult> results;
  std::thread thread;
  ov::Result<void> outcome = ov::make_error("still running");

  Worker(const fs::path& resource_dir, const char* pose_model) {
    auto app = std::make_shared<ov::testing::RecordingAppHandle>(resource_dir);
    auto bytes = ov::read_whole_file(kFixtures / pose_model);
    auto model = std::make_shared<ov::onnx::SharedModel>(std::move(*bytes));
    auto [ftx, frx] = ov::channel<WorkerFrame>();
    auto [rtx, rrx] = ov::channel<FrameResult>();
    frames = std::move(ftx);
    results = std::move(rrx);
    // The lambda captures this, so a Worker must not move until finish has joined the thread;
    // destroying it while the thread is still joinable calls std::terminate.
    thread = std::thread([this, app, model, frx = std::move(frx), rtx = std::move(rtx)]() mutable {
      outcome = ov::run_pose_worker(app, std::move(model), frx, rtx);
    });
  }
  void send(std::int32_t number) { frames.send(WorkerFrame{cv::Mat(720, 1280, CV_8UC3, cv::Scalar(90, 120, 150)), number}); }
  // Frame number -1 is the stop message; the image travels with it but yields no result.
  void stop(cv::Mat image = {}) { frames.send(WorkerFrame{std::move(image), -1}); }
  // Call once per Worker: joining a thread that has already been joined throws.
  ov::Result<void> finish() {
    thread.join();
    return outcome;
  }
  // try_recv does not wait, so this is called after finish, when the worker has queued everything
  // it will ever send.
  std::vector<FrameResult> drained() {
    std::vector<FrameResult> out;
    std::optional<FrameResult> r;
    while (results.try_recv(r) == ov::RecvStatus::Value) out.push_back(std::move(*r));
    return out;
  }
};

TEST(PoseWorker, LabelsEachFrameAndStopsOnMinusOne) {
  Worker worker(resources("labels", "class_4.onnx", "class_8.onnx"), "pose_person.onnx");
  worker.send(0);
  worker.send(-7);  // only -1 stops; other negative numbers are analysed
  worker.stop(cv::Mat(720, 1280, CV_8UC3, cv::Scalar(90, 120, 150)));  // -1 stops whatever the image holds
  worker.send(12);  // behind the stop message: never read
  ASSERT_TRUE(worker.finish());
  const auto results = worker.drained();
  // The two labels are the upper classifier's answer and then the lower one's, class 4 and class 8
  // of the fixtures.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].labels, (std::vector<std::string>{"hidden_hands", "crossing_legs"}));
  EXPECT_EQ(results[0].frame_number, 0);
  EXPECT_EQ(results[1].frame_number, -7);
}

TEST(PoseWorker, NobodyAboveThresholdGivesNoPersonWithoutClassifying) {
  // The upper classifier is broken: had it run, the worker would have failed.
  Worker worker(resources("nobody", "broken_label_12.onnx", "class_8.onnx"), "pose_nobody.onnx");
  worker.send(30);
  worker.frames = {};  // a disconnected queue ends the worker normally
  ASSERT_TRUE(worker.finish());
  const auto results = worker.drained();
  ASSERT_EQ(results.size(), 1u);
  // There is one no_person for each classifier slot.
  EXPECT_EQ(results[0].labels, (std::vector<std::string>{"no_person", "no_person"}));
  EXPECT_EQ(results[0].frame_number, 30);
}

TEST(PoseWorker, ClassifierErrorEndsTheWorkerWithoutAResult) {
  Worker worker(resources("broken", "broken_label_12.onnx", "class_8.onnx"), "pose_person.onnx");
  worker.send(0);
  worker.send(6);
  // The failure on frame 0 ends the worker before it answers frame 0 or reads frame 6, and its end
  // of the frame queue is gone afterwards.
  EXPECT_FALSE(worker.finish());
  EXPECT_TRUE(worker.drained().empty());
  EXPECT_FALSE(worker.frames.send(WorkerFrame{cv::Mat(), 12}));  // its queue is gone
}

TEST(PoseWorker, StartsUpperThenLowerThenPose) {
  const struct {
    const char* upper;
    const char* lower;
    const char* pose;
    const char* named;
  } cases[] = {
      {nullptr, "class_8.onnx", "pose_person.onnx", "knn_upper.onnx"},
      {"class_4.onnx", nullptr, "pose_person.onnx", "knn_lower.onnx"},
      {"class_4.onnx", "class_8.onnx", "double.onnx", "images"},  // a pose model without "images"
  };
  // Each case breaks one start-up step and expects the error text to name the missing file or the
  // absent input; in no case is the frame answered.
  for (const auto& c : cases) {
    Worker worker(resources("start", c.upper, c.lower), c.pose);
    worker.send(0);
    auto outcome = worker.finish();
    ASSERT_FALSE(outcome) << c.named;
    EXPECT_NE(outcome.error().message.find(c.named), std::string::npos) << outcome.error().message;
    EXPECT_TRUE(worker.drained().empty());
  }
}

TEST(PoseWorker, GoesOnWhenTheCollectorHasGone) {
  Worker worker(resources("gone", "class_4.onnx", "class_8.onnx"), "pose_person.onnx");
  // Dropping the receiver disconnects the result queue, yet the worker still ends with success
  // after the stop message.
  worker.results = {};
  worker.send(0);
  worker.send(6);
  worker.stop();
  EXPECT_TRUE(worker.finish());
}

}  // namespace
