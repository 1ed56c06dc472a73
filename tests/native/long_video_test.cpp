// The upload page's long-video check on files whose header does not tell OpenCV the truth: raw H.264
// and streamed Matroska/WebM (no duration), a short video with a long audio track, files joined with
// cat, and paths that are not files at all. The videos are real H.264 made by OpenCV's writer, their
// packets written again into those shapes with FFmpeg's muxers.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "extract.h"
#include "recording_app_handle.h"
#include "remux.h"
#include "test_videos.h"
#include "test_workers.h"
#include "wait.h"

namespace {

namespace fs = std::filesystem;
using ov::testing::Remux;

class LongVideo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = ov::testing::scratch_dir("long-video");
    // 10 s at 25 fps: the clip every test video is made of.
    ASSERT_TRUE(ov::testing::write_indexed_video(dir_ / "clip.mp4", 25, 250, "avc1"));
  }
  static fs::path make(const std::string& name, const Remux& how) {
    const fs::path out = dir_ / name;
    const std::string failure = ov::testing::remux_video(dir_ / "clip.mp4", out, how);
    EXPECT_EQ(failure, "") << name;
    return out;
  }
  static void join(const fs::path& out, const std::vector<fs::path>& parts) {
    std::ofstream joined(out, std::ios::binary);
    for (const auto& part : parts) {
      std::ifstream in(part, std::ios::binary);
      joined << in.rdbuf();
    }
  }
  static inline fs::path dir_;
};

TEST_F(LongVideo, TheVideoStreamsOwnLengthDecides) {
  struct Case {
    std::string name;
    Remux how;
    bool is_long;
  };
  const Case cases[] = {
      {"short.h264", {"h264", 3}, false},                                  // 30 s of raw H.264
      {"long.h264", {"h264", 120}, true},                                  // 20 min of raw H.264
      {"short streamed.mkv", {"matroska", 3, true}, false},                // no duration in the header
      {"long streamed.mkv", {"matroska", 120, true}, true},
      {"long.mkv", {"matroska", 66}, true},                                // 11 min, header with duration
      {"short with long audio.mkv", {"matroska", 2, false, 15 * 60}, false},  // 20 s video, 15 min audio
      {"short streamed with long audio.mkv", {"matroska", 2, true, 15 * 60}, false},
  };
  for (const auto& c : cases) {
    const auto path = make(c.name, c.how);
    const auto started = std::chrono::steady_clock::now();
    auto answer = ov::is_long_video(path.string());
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().message;
    EXPECT_EQ(*answer, c.is_long) << c.name;
    std::printf("%-36s %s in %lld ms\n", c.name.c_str(), *answer ? "long " : "short",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count()));
  }
}

TEST_F(LongVideo, FilesJoinedWithCatCountWhatTheyHold) {
  // Raw H.264 joins into one longer stream: 2 × 6 min is long, 2 × 4 min is not.
  const auto six = make("six.h264", {"h264", 36});
  const auto four = make("four.h264", {"h264", 24});
  join(dir_ / "twelve.h264", {six, six});
  join(dir_ / "eight.h264", {four, four});
  auto twelve = ov::is_long_video((dir_ / "twelve.h264").string());
  auto eight = ov::is_long_video((dir_ / "eight.h264").string());
  ASSERT_TRUE(twelve && eight);
  EXPECT_TRUE(*twelve);
  EXPECT_FALSE(*eight);
  // A Matroska file with a second one appended plays as the first: its header's length holds.
  const auto first = make("first.mkv", {"matroska", 2});
  join(dir_ / "joined.mkv", {first, make("second.mkv", {"matroska", 90})});
  auto joined = ov::is_long_video((dir_ / "joined.mkv").string());
  ASSERT_TRUE(joined);
  EXPECT_FALSE(*joined);
}

// Only existing regular files reach OpenCV. Any other text goes to one back end after another: a named
// pipe blocks FFmpeg's open for ever, "pipe:0" reads the program's standard input, GStreamer runs a
// pipeline given as the path and never ends; a folder or a device is no video. A link to a video is
// followed, and a file whose relative name looks like a protocol is read as the file.
TEST_F(LongVideo, WhatIsNotAFileIsRefusedWithoutOpeningIt) {
  const fs::path pipe = dir_ / "talk.mp4";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto eleven = make("eleven.mkv", {"matroska", 66});
  fs::create_symlink(eleven, dir_ / "link.mkv");
  // Standard input open and silent, as when the program runs from a terminal: a read of it never ends.
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const int saved_input = ::dup(0);
  ::dup2(input[0], 0);
  const std::string not_files[] = {pipe.string(), dir_.string(), "/dev/zero", (dir_ / "missing.mp4").string(),
                                   "pipe:0", "videotestsrc ! videoconvert ! appsink", ""};
  for (const std::string& path : not_files) {
    // An analysis that never ends must not hang the test: each runs on a thread of its own, waited
    // for with a deadline.
    auto app = std::make_shared<ov::testing::RecordingAppHandle>(ov::testing::placeholder_resources("pipe"));
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread([app, path, finished] {
      ov::run_video_analysis(app, path, ov::testing::echo_body([](const ov::WorkerFrame&) { return "x"; }));
      *finished = true;
    }).detach();
    ASSERT_TRUE(ov::testing::wait_until([&] { return finished->load(); })) << path << ": the analysis did not end";
    EXPECT_EQ(app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"})) << path;
    EXPECT_NE(app->events().back().payload.find("not a video file"), std::string::npos) << app->events().back().payload;

    auto answer = ov::is_long_video(path);
    ASSERT_FALSE(answer) << path;
    EXPECT_NE(answer.error().message.find("not a video file"), std::string::npos) << answer.error().message;
  }
  ::dup2(saved_input, 0);
  ::close(saved_input);
  ::close(input[0]);
  ::close(input[1]);

  auto linked = ov::is_long_video((dir_ / "link.mkv").string());
  ASSERT_TRUE(linked) << linked.error().message;
  EXPECT_TRUE(*linked);
  const auto here = fs::current_path();
  fs::copy_file(eleven, dir_ / "pipe:0");
  fs::current_path(dir_);
  auto protocol_like = ov::is_long_video("pipe:0");
  fs::current_path(here);
  ASSERT_TRUE(protocol_like) << protocol_like.error().message;
  EXPECT_TRUE(*protocol_like);
}

// The window asks for one video's length while an analysis opens another: OpenCV's fallback back ends
// corrupted the heap when two threads opened at once.
TEST_F(LongVideo, PathsCanBeAskedFromManyThreadsAtOnce) {
  std::ofstream(dir_ / "notes.mp4") << "this is not a video";
  const std::vector<std::string> paths = {"/nonexistent/talk.mp4", (dir_ / "notes.mp4").string(), ""};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&paths] {
      for (int round = 0; round < 5; ++round) {
        for (const auto& path : paths) {
          auto answer = ov::is_long_video(path);
          EXPECT_TRUE(!answer || !*answer) << path;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace
