// A camera that stops delivering frames (here: the seam's video runs out after three) still takes
// commands, so "stop" and "clean" always reach the session.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "camera_fixture.h"
#include "extract.h"
#include "test_workers.h"

namespace {

using ov::testing::RecordingAppHandle;
using ov::testing::wait_until;

class ShortCameraVideo : public ::testing::Environment {
 public:
  void SetUp() override {
    auto video = ov::testing::scratch_dir("camera-short") / "camera.avi";
    ASSERT_TRUE(ov::testing::write_indexed_video(video, 20, 3));
    ::setenv(ov::kTestCameraFileVariable, video.c_str(), 1);
  }
};
const auto* const seam = ::testing::AddGlobalTestEnvironment(new ShortCameraVideo);

struct Session {
  std::shared_ptr<RecordingAppHandle> app;
  ov::CameraSessionEnds ends;
  int previews = 0;

  explicit Session(const std::string& name)
      : app(std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("no-frames-" + name))) {
    auto started = ov::start_camera_capture(app, ov::testing::scratch_dir("no-frames-" + name).string(),
                                            ov::testing::echo_body([](const ov::WorkerFrame&) { return "x"; }));
    EXPECT_TRUE(started);
    if (started) ends = std::move(*started);
  }
  // Takes what the session queued; answers whether it has ended.
  bool drain() {
    std::optional<ov::CaptureFrame> frame;
    for (;;) {
      const auto status = ends.frames.try_recv(frame);
      if (status == ov::RecvStatus::Empty) return false;
      if (status == ov::RecvStatus::Disconnected) return true;
      ++previews;
    }
  }
};

TEST(CameraWithoutFrames, StillTakesStopAndClean) {
  Session stopped("stop");
  Session cleaned("clean");
  ASSERT_TRUE(wait_until([&] {
    stopped.drain();
    cleaned.drain();
    return stopped.previews == 3 && cleaned.previews == 3;
  }));
  // Passes without a frame before the commands that matter: a pass takes at most one command, and
  // the video has run out, so each of these ignored ones is taken in a pass that read nothing.
  for (auto* session : {&stopped, &cleaned}) {
    for (int i = 0; i < 4; ++i) session->ends.commands.send(std::string("ignored"));
  }
  stopped.ends.commands.send(std::string("record"));
  stopped.ends.commands.send(std::string("stop"));
  cleaned.ends.commands.send(std::string("clean"));

  ASSERT_TRUE(wait_until([&] { return cleaned.drain(); }));
  EXPECT_TRUE(cleaned.app->events().empty());
  ASSERT_TRUE(wait_until([&] { return ov::testing::has_event(*stopped.app, "processing-results"); }));
  EXPECT_EQ(stopped.app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-results"}));
  // No frame was read while recording, so none was handed out.
  EXPECT_EQ(nlohmann::json::parse(ov::testing::payload_of(*stopped.app, "processing-results"))["length"], 0);
  EXPECT_EQ(stopped.previews, 3);
}

}  // namespace
