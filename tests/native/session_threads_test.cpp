// The pose workers' sessions run on their workers' threads: each of a worker's three sessions is set to
// one intra-op thread, so opening and running them starts no thread. Left unset, the count is ONNX
// Runtime's choice, a pool per session sized to the processor cores it finds, and where it finds a
// single core that choice starts no thread either: so the count set on each session is checked too,
// and a session made as the workers' pose sessions are, over the prepared model, but set to several
// threads, shows that the setting reaches that path and that the thread count below sees its pool.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "onnx.h"
#include "process_threads.h"
#include "recording_app_handle.h"
#include "test_workers.h"
#include "threading.h"
#include "yolo.h"

namespace {

using ov::testing::process_thread_count;

class SessionThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    // OpenCV's own parallel loops (the frame's resize) would start threads of their own.
    cv::setNumThreads(0);
    app_ = std::make_shared<ov::testing::RecordingAppHandle>(ov::testing::fixture_model_resources("threads"));
    auto read = ov::read_model(*app_, ov::kPoseModelFile);
    ASSERT_TRUE(read) << read.error().message;
    pose_bytes_ = std::move(*read);
  }

  std::shared_ptr<ov::testing::RecordingAppHandle> app_;
  std::vector<std::uint8_t> pose_bytes_;
  const cv::Mat image_{120, 160, CV_8UC3, cv::Scalar(90, 120, 150)};
};

TEST_F(SessionThreads, AWorkersSessionsAreSetToOneThreadAndStartNone) {
  ov::onnx::SharedModel pose_model(pose_bytes_);
  const int before = process_thread_count();
  ASSERT_GT(before, 0);
  // Two workers' sessions: the first prepares the shared pose model, the second is built over it.
  std::vector<ov::PoseSessions> workers;
  for (int k = 0; k < 2; ++k) {
    auto sessions = ov::open_pose_sessions(*app_, pose_model);
    ASSERT_TRUE(sessions) << sessions.error().message;
    workers.push_back(std::move(*sessions));
  }
  for (const auto& sessions : workers) {
    EXPECT_EQ(sessions.upper.intra_op_threads(), 1);
    EXPECT_EQ(sessions.lower.intra_op_threads(), 1);
    EXPECT_EQ(sessions.pose.intra_op_threads(), 1);
    auto result = ov::analyse_frame(sessions, ov::WorkerFrame{image_, 0});
    ASSERT_TRUE(result) << result.error().message;
    // The fixture pose model always finds its person: both classifiers ran too.
    EXPECT_NE(result->labels[0], "no_person");
  }
  EXPECT_EQ(process_thread_count(), before);
}

TEST_F(SessionThreads, ASessionSetToSeveralThreadsStartsItsPool) {
  constexpr int kThreads = 4;
  const int before = process_thread_count();
  ASSERT_GT(before, 0);
  auto prepared = ov::onnx::PreparedModel::prepare(pose_bytes_);
  ASSERT_TRUE(prepared) << prepared.error().message;
  auto settings = ov::onnx::SharedModel::kSessionSettings;
  settings.intra_op_threads = kThreads;
  auto session = ov::onnx::Session::from_prepared(*prepared, settings);
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->intra_op_threads(), kThreads);
  auto frame = ov::run_pose_model(*session, image_);
  ASSERT_TRUE(frame) << frame.error().message;
  // The calling thread is one of the pool's: it starts the others. (The thread sanitizer's runtime
  // starts a thread of its own with the process's first.)
  EXPECT_GE(process_thread_count(), before + kThreads - 1);
}

}  // namespace
