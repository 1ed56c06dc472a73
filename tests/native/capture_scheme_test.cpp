// The "capture" scheme's handler: the replies, and the handler against running camera
// sessions (over the file seam), also from many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "camera_fixture.h"
#include "capture_scheme.h"
#include "test_workers.h"

namespace {

using ov::testing::RecordingAppHandle;
using ov::testing::wait_until;
using Headers = std::vector<ov::shell::Header>;

const auto* const seam = ::testing::AddGlobalTestEnvironment(new ov::testing::CameraSeamEnvironment);

const Headers kCors = {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", "*"}};

std::optional<std::string> header(const ov::shell::Response& reply, const std::string& name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

struct Scheme {
  std::unique_ptr<ov::CaptureChannels> channels = ov::make_capture_channels();
  std::shared_ptr<RecordingAppHandle> app;

  explicit Scheme(const std::string& name)
      : app(std::make_shared<RecordingAppHandle>(ov::testing::fixture_model_resources("scheme-" + name))) {}

  ov::shell::Response ask(const std::string& address) {
    std::optional<ov::shell::Response> answer;
    ov::shell::Responder responder([&](ov::shell::Response r) { answer = std::move(r); });
    ov::handle_capture_request(*channels, ov::shell::RequestContext{app, "main"}, ov::shell::Request{address, "GET", {}},
                               responder);
    EXPECT_TRUE(answer.has_value()) << address;  // answered before the handler returned
    return answer ? std::move(*answer) : ov::shell::Response{0, {}, {}};
  }
  ov::shell::Response message(const std::string& text) { return ask("capture://localhost/?message=" + text); }

  // Asks until a frame comes; the camera video's index painted into it, or -1.
  int next_frame_index() {
    int index = -1;
    wait_until([&] {
      auto reply = message("request");
      if (reply.body.empty()) return false;
      index = painted_index(reply);
      return true;
    });
    return index;
  }
  static int painted_index(ov::shell::Response& reply) {
    const int width = std::stoi(*header(reply, "Width"));
    const int height = std::stoi(*header(reply, "Height"));
    cv::Mat rgba(height, width, CV_8UC4, reply.body.data());
    cv::Mat bgr;
    cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
    return ov::testing::frame_index(bgr);
  }
};

TEST(CaptureScheme, EveryMessageBeforeInitGetsTheEmptyReply) {
  Scheme scheme("before-init");
  for (const char* address :
       {"capture://localhost/?message=request", "capture://localhost/?message=record", "capture://localhost/?message=stop",
        "capture://localhost/?message=flip", "capture://localhost/?message=clean", "capture://localhost/?message=Request",
        "capture://localhost/", "capture://localhost/?message=request#frame"}) {
    auto reply = scheme.ask(address);
    EXPECT_EQ(reply.status, 200) << address;
    EXPECT_EQ(reply.headers, kCors) << address;
    EXPECT_TRUE(reply.body.empty()) << address;
  }
  EXPECT_TRUE(scheme.app->events().empty());
}

TEST(CaptureScheme, FramesOldestFirstThenEmptyAfterStop) {
  Scheme scheme("frames");
  EXPECT_EQ(scheme.message("init&out_dir=" + ov::testing::scratch_dir("scheme-frames-out").string()).headers, kCors);
  ASSERT_GE(scheme.next_frame_index(), 0);
  auto frame = scheme.message("request");
  ASSERT_TRUE(wait_until([&] {
    frame = scheme.message("request");
    return !frame.body.empty();
  }));
  EXPECT_EQ(frame.headers.size(), 4u);
  EXPECT_EQ(header(frame, "Width"), "64");
  EXPECT_EQ(header(frame, "Height"), "48");
  EXPECT_EQ(frame.body.size(), 64u * 48u * 4u);

  // Frames pile up unasked for at least six passes, however slow the machine: a pass takes at most
  // one command, so "stop" comes after the six ignored ones.
  for (int i = 0; i < 6; ++i) scheme.message("noop");
  scheme.message("stop");
  ASSERT_TRUE(wait_until([&] { return ov::testing::has_event(*scheme.app, "processing-navigate"); }));
  std::vector<int> left;
  for (;;) {
    auto reply = scheme.message("request");
    if (reply.body.empty()) break;
    left.push_back(Scheme::painted_index(reply));
  }
  ASSERT_FALSE(left.empty());
  for (std::size_t i = 1; i < left.size(); ++i) EXPECT_EQ(left[i], left[i - 1] + 1);
  EXPECT_EQ(scheme.message("request").headers, kCors);
  EXPECT_EQ(scheme.message("record").headers, kCors);  // no session takes it any more
  ASSERT_TRUE(wait_until([&] { return ov::testing::has_event(*scheme.app, "processing-results"); }));
  EXPECT_EQ(scheme.app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-results"}));
}

TEST(CaptureScheme, SecondInitReplacesTheFirstSession) {
  Scheme scheme("two-inits");
  const auto out = ov::testing::scratch_dir("scheme-two-inits-out").string();
  scheme.message("init&out_dir=" + out);
  ASSERT_GE(scheme.next_frame_index(), 0);
  int last_of_first = -1;
  ASSERT_TRUE(wait_until([&] {
    for (auto reply = scheme.message("request"); !reply.body.empty(); reply = scheme.message("request")) {
      last_of_first = Scheme::painted_index(reply);
    }
    return last_of_first >= 6;
  })) << last_of_first;

  scheme.message("init&out_dir=" + out);
  // The new session's camera starts at its first frame; the first session's frames are out of reach.
  EXPECT_LT(scheme.next_frame_index(), last_of_first);
  scheme.message("stop");
  ASSERT_TRUE(wait_until([&] { return ov::testing::has_event(*scheme.app, "processing-navigate"); }));
  ASSERT_TRUE(wait_until([&] { return ov::testing::has_event(*scheme.app, "processing-results"); }));
  EXPECT_EQ(scheme.app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-results"}));
}

TEST(CaptureScheme, SessionThatCannotStartAnswersWithItsReason) {
  // No pose model in the resource folder: the session ends before its first frame.
  Scheme scheme("no-models");
  scheme.app = std::make_shared<RecordingAppHandle>(ov::testing::scratch_dir("scheme-no-models-resources"));
  scheme.message("init");
  std::optional<std::string> error;
  std::optional<std::string> code;
  ASSERT_TRUE(wait_until([&] {
    auto reply = scheme.message("request");
    error = header(reply, "Error");
    code = header(reply, "Error-Code");
    return error.has_value();
  }));
  EXPECT_NE(error->find("yolov8n-pose.onnx"), std::string::npos) << *error;
  EXPECT_EQ(code, "models_missing");
  EXPECT_EQ(error->find(' '), std::string::npos) << *error;  // percent-encoded
  EXPECT_EQ(scheme.message("request").headers, kCors);       // said once
  EXPECT_TRUE(scheme.app->events().empty());
}

TEST(CaptureScheme, ManyConcurrentRequestsAgainstRunningSessions) {
  Scheme scheme("concurrent");
  const auto out = ov::testing::scratch_dir("scheme-concurrent-out").string();
  scheme.message("init&out_dir=" + out);
  std::atomic<int> frames{0};
  std::atomic<int> bad{0};
  // The pages ask at least 120 times each, and on until a frame has come: a session may take long to
  // deliver its first one on a busy machine. The bound is only for a handler that never hands one out.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto asking = [&](int i) { return i < 120 || (frames == 0 && std::chrono::steady_clock::now() < give_up); };
  std::vector<std::thread> pages;
  for (int t = 0; t < 6; ++t) {
    pages.emplace_back([&, t] {
      for (int i = 0; asking(i); ++i) {
        auto reply = scheme.message(t == 0 && i == 60 ? "init&out_dir=" + out : (i % 10 == 9 ? "noop" : "request"));
        if (reply.status != 200 || reply.headers.size() < 2) ++bad;
        if (!reply.body.empty()) {
          ++frames;
          if (reply.body.size() != 64u * 48u * 4u) ++bad;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  for (auto& page : pages) page.join();
  EXPECT_GT(frames.load(), 0) << "no frame within the bound";
  scheme.message("stop");
  ASSERT_TRUE(wait_until([&] { return ov::testing::has_event(*scheme.app, "processing-results"); }));
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
