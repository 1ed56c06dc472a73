// Camera sessions over the file seam: the pass order that decides what is recorded and analysed, the
// commands, the record, and the recording as OpenCV reads it back.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "camera_fixture.h"
#include "exit_work.h"
#include "extract.h"
#include "test_workers.h"

namespace {

namespace fs = std::filesystem;
using ov::testing::RecordingAppHandle;
using ov::testing::wait_until;

const auto* const seam = ::testing::AddGlobalTestEnvironment(new ov::testing::CameraSeamEnvironment);

std::uint64_t wall_clock_millis() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// One session started the way the capture scheme starts it, with workers that echo each frame's number.
struct Session {
  fs::path dir;
  std::shared_ptr<RecordingAppHandle> app;
  ov::CameraSessionEnds ends;
  // The wall clock just before "init" asked for the session and just after the session was started.
  std::uint64_t init_millis = 0;
  std::uint64_t started_millis = 0;

  explicit Session(const std::string& name, ov::WorkerBody body = ov::testing::echo_body([](const ov::WorkerFrame& f) {
                     return std::to_string(f.frame_number);
                   }))
      : dir(ov::testing::scratch_dir("camera-" + name)),
        app(std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("camera-" + name))) {
    init_millis = wall_clock_millis();
    auto started = ov::start_camera_capture(app, dir.string(), body);
    started_millis = wall_clock_millis();
    EXPECT_TRUE(started) << started.error().message;
    if (started) ends = std::move(*started);
  }
  void send(const std::string& command) { EXPECT_TRUE(ends.commands.send(std::string(command))) << command; }
  // "record", then `n - 1` texts the session ignores, then "stop": one command per pass, so exactly n
  // frames are recorded.
  void record_frames_then_stop(int n) {
    send("record");
    for (int i = 1; i < n; ++i) send("ignored");
    send("stop");
  }
  bool has_ended() {
    // The session drops its frame sender when it ends; the preview frames it left are not wanted here.
    std::optional<ov::CaptureFrame> frame;
    for (;;) {
      const auto status = ends.frames.try_recv(frame);
      if (status == ov::RecvStatus::Disconnected) return true;
      if (status == ov::RecvStatus::Empty) return false;
    }
  }
  nlohmann::json record() {
    if (!wait_until([&] { return ov::testing::has_event(*app, "processing-results"); })) return nullptr;
    return nlohmann::json::parse(ov::testing::payload_of(*app, "processing-results"));
  }
};

struct Recording {
  bool opened = false;
  std::string codec;
  int frames = 0;
  double fps = 0;
  std::vector<int> indices;  // the camera video's frame index painted into each recorded frame
};

Recording read_back(const std::string& path) {
  Recording out;
  cv::VideoCapture capture(path, cv::CAP_FFMPEG);
  out.opened = capture.isOpened();
  if (!out.opened) return out;
  const auto tag = static_cast<std::uint32_t>(capture.get(cv::CAP_PROP_FOURCC));
  for (int shift = 0; shift < 32; shift += 8) out.codec += static_cast<char>((tag >> shift) & 0xFF);
  out.fps = capture.get(cv::CAP_PROP_FPS);
  cv::Mat frame;
  while (capture.read(frame)) out.indices.push_back(ov::testing::frame_index(frame));
  out.frames = static_cast<int>(out.indices.size());
  return out;
}

// How a session that ends before "stop" told the page why: the error and code of its last preview
// frame, once its frame queue has closed; nothing if it did not end in time.
struct SessionEnding {
  std::string error;
  std::string code;
};
std::optional<SessionEnding> end_of_session(ov::CameraSessionEnds& ends) {
  SessionEnding ending;
  const bool ended = wait_until([&] {
    std::optional<ov::CaptureFrame> frame;
    const auto status = ends.frames.try_recv(frame);
    if (status == ov::RecvStatus::Value && !frame->error.empty()) ending = {frame->error, frame->error_code};
    return status == ov::RecvStatus::Disconnected;
  });
  return ended ? std::optional<SessionEnding>(ending) : std::nullopt;
}

std::vector<int> count_from(int first, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(first + i);
  return out;
}

TEST(CameraSession, RecordedFramesDecideWhatIsAnalysedAndWritten) {
  // n frames recorded: frames 0, 6, 12, ... go to the workers, so (n + 5) / 6 results; the file holds
  // all n frames, the first one the frame read in the pass that took "record". n = 1 is "record" and
  // "stop" sent at once; n = 0 is "stop" without "record": nothing analysed, no file.
  const struct {
    int n;
    std::uint64_t length;
  } cases[] = {{0, 0}, {1, 1}, {6, 1}, {7, 2}, {12, 2}, {13, 3}};
  std::vector<std::unique_ptr<Session>> sessions;
  for (const auto& c : cases) {
    sessions.push_back(std::make_unique<Session>("stop-" + std::to_string(c.n)));
    if (c.n == 0) {
      sessions.back()->send("stop");
    } else {
      sessions.back()->record_frames_then_stop(c.n);
    }
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto& session = *sessions[i];
    const auto& c = cases[i];
    auto record = session.record();
    ASSERT_FALSE(record.is_null()) << "n = " << c.n;
    EXPECT_EQ(session.app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-results"}));
    EXPECT_EQ(ov::testing::payload_of(*session.app, "processing-navigate"), "\"results\"");
    EXPECT_EQ(record["length"], c.length) << "n = " << c.n;

    // Named after the moment of "init", whenever "stop" came.
    const auto date = record["date"].get<std::uint64_t>();
    EXPECT_GE(date, session.init_millis);
    EXPECT_LE(date, session.started_millis);
    const std::string title = "OV-" + std::to_string(date);
    EXPECT_EQ(record["title"], title);
    EXPECT_EQ(record["entry"], title + "-" + std::to_string(date));
    EXPECT_EQ(record["video_path"], (session.dir / (title + ".mp4")).string());
    EXPECT_EQ(record["group"], "no-group");
    EXPECT_EQ(record["version"], "1.0.0");
    EXPECT_EQ(record["reflection"], nlohmann::json::object());

    if (c.n == 0) {
      EXPECT_EQ(record["detections"], nlohmann::json::array());
      EXPECT_TRUE(record["feedback"]["gestures_perc"].is_null());
      EXPECT_FALSE(fs::exists(record["video_path"].get<std::string>()));
      continue;
    }
    const auto recording = read_back(record["video_path"].get<std::string>());
    ASSERT_TRUE(recording.opened) << "n = " << c.n;
    EXPECT_EQ(recording.codec, "avc1");
    EXPECT_DOUBLE_EQ(recording.fps, 20.0);
    EXPECT_EQ(recording.indices, count_from(0, c.n)) << "n = " << c.n;
  }
}

TEST(CameraSession, RecordTwiceStartsTheFileOverAndKeepsCounting) {
  Session session("twice");
  session.send("record");  // pass 0
  for (int i = 0; i < 5; ++i) session.send("ignored");
  session.send("record");  // pass 6: frames 6 to 11 go into the new file
  for (int i = 0; i < 5; ++i) session.send("ignored");
  session.send("stop");  // n = 12
  auto record = session.record();
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(record["length"], 2);
  EXPECT_EQ(read_back(record["video_path"].get<std::string>()).indices, count_from(6, 6));
}

TEST(CameraSession, FlipWhileRecordingSwitchesCameraAfterThatPassesFrame) {
  // Camera 1 is the seam's video again, from its first frame; the "flip" pass still uses camera 0's.
  Session session("flip");
  session.send("record");  // pass 0
  session.send("ignored");
  session.send("ignored");
  session.send("flip");  // pass 3
  session.send("ignored");
  session.send("ignored");
  session.send("stop");  // n = 6
  auto record = session.record();
  ASSERT_FALSE(record.is_null());
  EXPECT_EQ(record["length"], 1);
  EXPECT_EQ(read_back(record["video_path"].get<std::string>()).indices, (std::vector<int>{0, 1, 2, 3, 0, 1}));
}

TEST(CameraSession, CleanWhileRecordingClosesTheFileWithoutEvents) {
  Session session("clean");
  session.send("record");
  for (int i = 0; i < 10; ++i) session.send("ignored");
  session.send("clean");
  ASSERT_TRUE(wait_until([&] { return session.has_ended(); }));
  EXPECT_TRUE(session.app->events().empty());
  // Written at the start of the passes after "record", the "clean" pass included.
  const auto recording = *fs::directory_iterator(session.dir);  // the session's only file
  EXPECT_EQ(read_back(recording.path().string()).indices, count_from(0, 11));
}

TEST(CameraSession, ReplacedCommandQueueEndsTheSessionWithoutEvents) {
  Session session("replaced");
  session.send("record");
  ASSERT_TRUE(wait_until([&] {
    std::optional<ov::CaptureFrame> frame;
    return session.ends.frames.try_recv(frame) == ov::RecvStatus::Value;
  }));
  session.ends.commands = ov::Sender<std::string>();  // what a later "init" does to the capture scheme's end
  ASSERT_TRUE(wait_until([&] { return session.has_ended(); }));
  EXPECT_TRUE(session.app->events().empty());
}

TEST(CameraSession, PreviewKeepsOnlyTheNewestFramesOldestFirst) {
  // Workers that tell when they take the stop message: the session sends it in the pass that takes
  // "clean", which queues no preview frame, so from then on the queue holds what the page gets.
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  const auto echo = ov::testing::echo_body([](const ov::WorkerFrame&) { return std::string("x"); });
  Session session("preview", [stopped, echo](const ov::AppHandlePtr& app, ov::PoseModel model,
                                             ov::Receiver<ov::WorkerFrame>& frames, ov::Sender<ov::FrameResult>& results) {
    auto ended = echo(app, std::move(model), frames, results);
    *stopped = true;
    return ended;
  });
  // At least ten passes nobody asks for, however slow the machine: a pass takes at most one command,
  // so "clean" comes after the ten ignored ones.
  for (int i = 0; i < 10; ++i) session.send("ignored");
  session.send("clean");
  ASSERT_TRUE(wait_until([&] { return stopped->load(); }));
  std::vector<int> indices;
  std::vector<std::size_t> sizes;
  ASSERT_TRUE(wait_until([&] {
    std::optional<ov::CaptureFrame> frame;
    const auto status = session.ends.frames.try_recv(frame);
    if (status == ov::RecvStatus::Value) {
      cv::Mat rgba(frame->height, frame->width, CV_8UC4, frame->data.data());
      cv::Mat bgr;
      cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
      indices.push_back(ov::testing::frame_index(bgr));
      sizes.push_back(frame->data.size());
    }
    return status == ov::RecvStatus::Disconnected;
  }));
  ASSERT_EQ(indices.size(), 3u);
  EXPECT_EQ(indices, count_from(indices.front(), 3));
  EXPECT_GE(indices.front(), 7);  // the newest of frames 0 to 9 at least
  for (auto size : sizes) EXPECT_EQ(size, 64u * 48u * 4u);
}

TEST(CameraSession, FailureAfterStopIsReportedAsProcessingError) {
  // Workers that take a frame and end without answering: the collection cannot complete.
  ov::WorkerBody silent = [](const ov::AppHandlePtr&, ov::PoseModel, ov::Receiver<ov::WorkerFrame>& frames,
                             ov::Sender<ov::FrameResult>&) -> ov::Result<void> {
    std::optional<ov::WorkerFrame> frame;
    frames.recv(frame);
    return {};
  };
  Session session("late-failure", silent);
  session.record_frames_then_stop(1);
  ASSERT_TRUE(wait_until([&] { return ov::testing::has_event(*session.app, "processing-error"); }));
  EXPECT_EQ(session.app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"}));
  const auto payload = nlohmann::json::parse(ov::testing::payload_of(*session.app, "processing-error"));
  EXPECT_EQ(payload.at("code"), "other");
  EXPECT_FALSE(payload.at("reason").get<std::string>().empty());
}

TEST(CameraSession, ResultsThatCannotBeSentAreReportedAsProcessingError) {
  // A recordings folder whose name is not UTF-8 (a "capture" request cannot give one, a direct start
  // can): the record's video_path is no JSON text, so the page is told instead of waiting for ever.
  auto app = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("camera-not-utf8"));
  const auto folder = ov::testing::scratch_dir("camera-not-utf8") / "talks\xff";
  fs::create_directories(folder);
  auto started = ov::start_camera_capture(app, folder.string(),
                                          ov::testing::echo_body([](const ov::WorkerFrame&) { return "x"; }));
  ASSERT_TRUE(started);
  for (const char* command : {"record", "stop"}) ASSERT_TRUE(started->commands.send(std::string(command)));
  ASSERT_TRUE(wait_until([&] { return ov::testing::has_event(*app, "processing-error"); }, std::chrono::seconds(20)));
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"}));
  const auto reason = nlohmann::json::parse(ov::testing::payload_of(*app, "processing-error")).at("reason").get<std::string>();
  EXPECT_NE(reason.find("the results cannot be sent"), std::string::npos) << reason;
}

// Closing the window, SIGTERM or SIGINT in the middle of a recording: the program's way out closes the
// file, so it plays with the frames recorded so far, and the session ends without events. A session
// asked to start after that does not.
TEST(CameraSession, TheProgramsEndClosesTheRecordingSoThatItPlays) {
  Session recording("exit-recording");
  Session previewing("exit-previewing");
  recording.send("record");
  int passes = 0;  // one preview frame per pass, "record" taken in the first
  ASSERT_TRUE(wait_until([&] {
    std::optional<ov::CaptureFrame> frame;
    while (recording.ends.frames.try_recv(frame) == ov::RecvStatus::Value) ++passes;
    return passes >= 10;
  }));
  // The program's own limit: a release on a busy machine may need more than a second.
  const auto deadline = std::chrono::steady_clock::now() + ov::kFinishingTime;
  ::testing::internal::CaptureStderr();
  recording.app->exit_work()->finish_all(deadline);
  previewing.app->exit_work()->finish_all(deadline);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "the wait did not end with the work";
  EXPECT_EQ(said.find("cut off"), std::string::npos) << said;

  const auto file = (*fs::directory_iterator(recording.dir)).path();
  const auto played = read_back(file.string());
  ASSERT_TRUE(played.opened) << file;
  ASSERT_GE(played.frames, 2);
  EXPECT_EQ(played.indices, count_from(played.indices.front(), played.frames));
  ASSERT_TRUE(wait_until([&] { return recording.has_ended(); }));
  EXPECT_TRUE(recording.app->events().empty());
  EXPECT_TRUE(fs::is_empty(previewing.dir));

  auto late = ov::start_camera_capture(recording.app, recording.dir.string(),
                                       ov::testing::echo_body([](const ov::WorkerFrame&) { return "x"; }));
  ASSERT_TRUE(late);
  const auto ending = end_of_session(*late);
  ASSERT_TRUE(ending);
  EXPECT_EQ(ending->error, "the program is ending");
  previewing.send("clean");
}

TEST(CameraSession, RecorderThatCannotBeOpenedEndsTheSessionWithAReasonForThePage) {
  auto app = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("camera-unwritable"));
  auto started = ov::start_camera_capture(app, "/nonexistent-folder/for/recordings",
                                          ov::testing::echo_body([](const ov::WorkerFrame&) { return "x"; }));
  ASSERT_TRUE(started);
  ASSERT_TRUE(started->commands.send(std::string("record")));
  const auto ending = end_of_session(*started);
  ASSERT_TRUE(ending);
  EXPECT_NE(ending->error.find("/nonexistent-folder/for/recordings/OV-"), std::string::npos) << ending->error;
  EXPECT_EQ(ending->code, "folder_not_writable");
  EXPECT_TRUE(app->events().empty());
}

// A model the workers cannot load ends the session while the page previews, with the models code and
// the file's name, before anybody presses "record".
TEST(CameraSession, AModelThatCannotBeLoadedEndsTheSessionBeforeRecording) {
  for (const auto& [missing, garbled] : {std::pair<std::string, std::string>{ov::kLowerModelFile, ""},
                                         std::pair<std::string, std::string>{"", ov::kPoseModelFile}}) {
    const auto named = missing.empty() ? garbled : missing;
    auto app = std::make_shared<RecordingAppHandle>(ov::testing::fixture_model_resources("camera", missing, garbled));
    auto started = ov::start_camera_capture(app, ov::testing::scratch_dir("camera-models").string(), ov::run_pose_worker);
    ASSERT_TRUE(started);
    const auto ending = end_of_session(*started);
    ASSERT_TRUE(ending) << named;
    EXPECT_EQ(ending->code, "models_missing") << ending->error;
    EXPECT_NE(ending->error.find(named), std::string::npos) << ending->error;
    EXPECT_TRUE(app->events().empty());
  }
}

TEST(CameraUnit, RecordingFilePath) {
  const struct {
    const char* folder;
    const char* path;
  } cases[] = {{"", "OV-17.mp4"}, {"/videos", "/videos/OV-17.mp4"}, {"/videos/", "/videos/OV-17.mp4"},
               {"My Talks", "My Talks/OV-17.mp4"}};
  for (const auto& c : cases) EXPECT_EQ(ov::recording_file_path(c.folder, "OV-17"), c.path) << c.folder;
}

TEST(CameraUnit, MatToRgbaKeepsSizeAndOrdersChannels) {
  cv::Mat bgr(3, 5, CV_8UC3, cv::Scalar(10, 20, 30));  // blue 10, green 20, red 30
  auto frame = ov::mat_to_rgba(bgr);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 5);
  EXPECT_EQ(frame->height, 3);
  ASSERT_EQ(frame->data.size(), 5u * 3u * 4u);
  EXPECT_EQ((std::vector<std::uint8_t>(frame->data.begin(), frame->data.begin() + 4)),
            (std::vector<std::uint8_t>{30, 20, 10, 255}));
  EXPECT_FALSE(ov::mat_to_rgba(cv::Mat(3, 5, CV_8UC2, cv::Scalar(0))));   // not a camera frame
  EXPECT_FALSE(ov::mat_to_rgba(cv::Mat(3, 5, CV_16UC3, cv::Scalar(0))));  // nor 8-bit
  EXPECT_EQ((ov::WallTime{1'700'000'000, 999'999'999}.millis()), ov::u128(1'700'000'000'999));
}

}  // namespace
