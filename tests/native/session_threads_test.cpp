// The pose workers' sessions run on their workers' threads: opening and running them starts no thread.
// With a thread pool per session, six workers ran about 150 threads on eight processors, each pool's
// threads spinning while they waited.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "process_threads.h"
#include "recording_app_handle.h"
#include "test_workers.h"
#include "threading.h"
#include "yolo.h"

namespace {

using ov::testing::process_thread_count;

TEST(WorkerSessions, OpeningAndRunningThemStartsNoThread) {
  // OpenCV's own parallel loops (the frame's resize) would start threads of their own.
  cv::setNumThreads(0);
  const auto app = std::make_shared<ov::testing::RecordingAppHandle>(ov::testing::fixture_model_resources("threads"));
  auto read = ov::read_model(*app, ov::kPoseModelFile);
  ASSERT_TRUE(read) << read.error().message;
  ov::onnx::SharedModel pose_model(std::move(*read));

  const int before = process_thread_count();
  ASSERT_GT(before, 0);
  // Two workers' sessions: the first prepares the shared pose model, the second is built over it.
  std::vector<ov::PoseSessions> workers;
  for (int k = 0; k < 2; ++k) {
    auto sessions = ov::open_pose_sessions(*app, pose_model);
    ASSERT_TRUE(sessions) << sessions.error().message;
    workers.push_back(std::move(*sessions));
  }
  const cv::Mat image(120, 160, CV_8UC3, cv::Scalar(90, 120, 150));
  for (const auto& sessions : workers) {
    auto result = ov::analyse_frame(sessions, ov::WorkerFrame{image, 0});
    ASSERT_TRUE(result) << result.error().message;
    // The fixture pose model always finds its person: both classifiers ran too.
    EXPECT_NE(result->labels[0], "no_person");
  }
  EXPECT_EQ(process_thread_count(), before);
}

}  // namespace
