// The command dispatcher: exact name matching, the shell's argument errors, the order of
// "loading-progress" and the analysis, "get_disk_space"'s choice among disks, "is_long_video" on
// unreadable files, and "generate_pdf" leaving the calling thread.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture_open.h"
#include "lib.h"
#include "recording_app_handle.h"
#include "recording_resolver.h"
#include "wait.h"

namespace ov {
namespace {

using shell::Json;
using ov::testing::RecordedEvent;
using ov::testing::RecordingAppHandle;
using ov::testing::RecordingResolver;

// Whether dispatch_command took the call, together with the recorder of its answer.
struct Dispatched {
  bool handled;
  RecordingResolver answer;
};

// Runs one command through dispatch_command with the shared app handle and keeps the handled flag
// next to the recorder.
Dispatched dispatch(const std::shared_ptr<RecordingAppHandle>& app, const std::string& name, Json args) {
  Dispatched out{false, {}};
  out.handled = dispatch_command(shell::Invoke{name, std::move(args), app, out.answer.resolver()});
  return out;
}

class Dispatcher : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingAppHandle> app_ = std::make_shared<RecordingAppHandle>();
};

// Only the four exact names are taken. Case changes, leading or trailing spaces, a newline,
// truncation, extra letters, the empty name and shell command names are all refused.
TEST_F(Dispatcher, KnowsFourNamesExactly) {
  const std::pair<const char*, bool> cases[] = {
      {"process_video", true},   {"is_long_video", true},   {"get_disk_space", true},  {"generate_pdf", true},
      {"Process_video", false},  {"process_video ", false}, {" process_video", false}, {"process_vide", false},
      {"is_long_videos", false}, {"get_disk_spacE", false}, {"generate_PDF", false},   {"generate_pdf\n", false},
      {"process_videx", false},  {"", false},               {"plugin:app|version", false},
  };
  for (const auto& [name, known] : cases) {
    SCOPED_TRACE(name);
    // Without arguments a known command is rejected, so nothing starts.
    auto call = dispatch(app_, name, Json::object());
    EXPECT_EQ(call.handled, known);
    if (known) {
      // wait() is used because some commands answer from another thread after dispatch_command
      // returns.
      auto outcome = call.answer.wait();
      ASSERT_TRUE(outcome.has_value());
      EXPECT_FALSE(outcome->ok);
    } else {
      // An unhandled name gets no answer from the dispatcher.
      EXPECT_EQ(call.answer.answers(), 0);  // the shell answers "Command ... not found" itself
    }
  }
  // No known command emitted an event, so nothing was started.
  EXPECT_TRUE(app_->events().empty());
}

// Argument errors use text_arg's wording and are answered before dispatch_command returns. A stray
// "app" key does not stand in for "path".
TEST_F(Dispatcher, RejectsUnreadableArgumentsWithoutStartingAnything) {
  struct Case {
    const char* name;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"process_video", Json::object(),
       "invalid args `path` for command `process_video`: command process_video missing required key path"},
      {"process_video", {{"path", 42}},
       "invalid args `path` for command `process_video`: invalid type: integer `42`, expected a string"},
      {"process_video", {{"app", "ignored"}},
       "invalid args `path` for command `process_video`: command process_video missing required key path"},
      {"get_disk_space", {{"path", nullptr}},
       "invalid args `path` for command `get_disk_space`: invalid type: null, expected a string"},
      {"is_long_video", {{"path", Json::array()}},
       "invalid args `path` for command `is_long_video`: invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto call = dispatch(app_, c.name, c.args);
    EXPECT_TRUE(call.handled);
    ASSERT_EQ(call.answer.answers(), 1);  // answered before dispatch_command returned
    EXPECT_FALSE(call.answer.outcome()->ok);
    EXPECT_EQ(call.answer.outcome()->value, Json(c.error));
  }
  EXPECT_TRUE(app_->events().empty());
}

// Polls every 10 ms for up to 3000 rounds, about 30 seconds. Returns whether at least count events
// were recorded.
bool wait_for_events(const RecordingAppHandle& app, std::size_t count) {
  for (int i = 0; i < 3000 && app.events().size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return app.events().size() >= count;
}

TEST_F(Dispatcher, ProcessVideoEmitsLoadingProgressBeforeTheAnalysisAndAnswersNull) {
  // The empty path is accepted; the analysis then fails on it, after its own events.
  auto call = dispatch(app_, "process_video", {{"path", ""}});
  EXPECT_TRUE(call.handled);
  ASSERT_EQ(call.answer.answers(), 1);
  EXPECT_TRUE(call.answer.outcome()->ok);
  EXPECT_EQ(call.answer.outcome()->value, Json(nullptr));

  ASSERT_TRUE(wait_for_events(*app_, 2));
  auto events = app_->events();
  EXPECT_EQ(events[0].name, "loading-progress");
  EXPECT_EQ(Json::parse(events[0].payload), Json::array({1, 1}));
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_NE(events[i].name, "loading-progress");
  EXPECT_EQ(events[1].name, "processing-navigate");
}

TEST_F(Dispatcher, ProcessVideoStartsTheAnalysisEvenWhenTheProgressEventFails) {
  // A failing progress emit must not stop the analysis. The answer is still ok, and
  // "processing-navigate" is the first event recorded.
  app_->fail_emits_of("loading-progress");
  auto call = dispatch(app_, "process_video", {{"path", "/nonexistent/talk.mp4"}});
  ASSERT_EQ(call.answer.answers(), 1);
  EXPECT_TRUE(call.answer.outcome()->ok);
  ASSERT_TRUE(wait_for_events(*app_, 1));
  EXPECT_EQ(app_->events()[0].name, "processing-navigate");
}

TEST_F(Dispatcher, IsLongVideoAnswersFalseForFilesThatCannotBeRead) {
  auto folder = std::filesystem::temp_directory_path() / ("ov-dispatch-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "notes.mp4") << "this is not a video";
  // A missing file, a text file named .mp4, a folder, the empty path and "pipe:0" all answer
  // false, not an error, and each is answered once.
  for (const auto& path : {std::string("/nonexistent/talk.mp4"), (folder / "notes.mp4").string(), folder.string(),
                           std::string(""), std::string("pipe:0")}) {
    SCOPED_TRACE(path);
    auto call = dispatch(app_, "is_long_video", {{"path", path}});
    EXPECT_TRUE(call.handled);
    auto outcome = call.answer.wait();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok);
    EXPECT_EQ(outcome->value, Json(false));
    EXPECT_EQ(call.answer.answers(), 1);
  }
  std::filesystem::remove_all(folder);
}

// The check may read a large file's packets, or wait while a camera fails to open (captures are opened
// one at a time): the window's thread hands it on and is free at once.
TEST_F(Dispatcher, IsLongVideoIsAnsweredLaterWithoutHoldingTheCallingThread) {
  auto folder = std::filesystem::temp_directory_path() / ("ov-dispatch-wait-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "notes.mp4") << "this is not a video";
  // While this lock is held, the check cannot open its file. dispatch_command must still return,
  // and no answer may come until the lock is released.
  std::unique_lock opening(capture_open_lock());  // a camera is being opened
  std::atomic<bool> returned = false;
  Dispatched call{false, {}};
  std::thread window([&] {
    call.handled = dispatch_command(
        shell::Invoke{"is_long_video", {{"path", (folder / "notes.mp4").string()}}, app_, call.answer.resolver()});
    returned = true;
  });
  EXPECT_TRUE(ov::testing::wait_until([&] { return returned.load(); })) << "the calling thread waited for the capture lock";
  EXPECT_EQ(call.answer.answers(), 0) << "answered before the file could be opened";
  opening.unlock();
  window.join();
  EXPECT_TRUE(call.handled);
  auto outcome = call.answer.wait();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->value, Json(false));
  // After unlocking, the answer false arrives from a thread other than the test's.
  EXPECT_NE(call.answer.answering_thread(), std::this_thread::get_id());
  std::filesystem::remove_all(folder);
}

// Disks by mount point with their space (none: cannot be read); remembers which were asked.
struct FakeDisks {
  using List = std::vector<std::pair<std::string, std::optional<std::uint64_t>>>;
  // Left implicit so the brace lists in the case tables convert to FakeDisks.
  FakeDisks(List list = {}) : disks(std::move(list)) {}  // NOLINT: implicit, for the tables

  List disks;
  std::vector<std::string> asked;

  std::vector<std::string> mounts() const {
    std::vector<std::string> out;
    for (const auto& disk : disks) out.push_back(disk.first);
    return out;
  }
  // Runs the real available_space_for over this mount list. The space reader logs each mount it is
  // asked about and gives nullopt for a mount that is not listed.
  std::uint64_t answer(const std::string& path_text) {
    return available_space_for(mounts(), path_text, [this](const std::string& mount) {
      asked.push_back(mount);
      for (const auto& disk : disks) {
        if (disk.first == mount) return disk.second;
      }
      return std::optional<std::uint64_t>();
    });
  }
};

TEST(DiskChoice, TheDeepestMountThatHoldsThePathAnswers) {
  struct Case {
    const char* what;
    FakeDisks disks;
    std::string path;
    std::uint64_t expected;
    // The cases show how a mount is chosen. A mount holds a path only if it equals the path or the
    // path continues with "/" after it, compared case-sensitively. An empty mount or path matches
    // nothing. Holding mounts are asked deepest first, whatever the list order, and an unreadable
    // one gives way to the next. With none left, the answer is 0.
    std::vector<std::string> asked;  // only disks that hold the path are asked, deepest first
  };
  // Marks a disk whose space cannot be read.
  const std::nullopt_t unreadable = std::nullopt;
  const FakeDisks linux_disks{{{"/", 100}, {"/home", 200}, {"/boot", 300}}};
  // Worked case: for "/home/ana/x" with "/home/ana" and "/home" unreadable, the asks run
  // /home/ana, /home, / and the answer is 100 from "/".
  Case cases[] = {
      {"a folder on /home", linux_disks, "/home/ana/talk.mp4", 200, {"/home"}},
      {"the mount point itself", linux_disks, "/home", 200, {"/home"}},
      {"a name that only begins like a mount", linux_disks, "/homework/talk.mp4", 100, {"/"}},
      {"a mount's name inside the path", linux_disks, "/data/homevideos/talk.mp4", 100, {"/"}},
      {"a mount's name in a later component", linux_disks, "/srv/media/bootcamp/talk.mp4", 100, {"/"}},
      {"the deepest wins wherever the list puts it", {{{"/", 100}, {"/media/ana/usb", 5}, {"/media", 7}}},
       "/media/ana/usb/talks/a.mp4", 5, {"/media/ana/usb"}},
      {"case-sensitive", {{{"/Home", 9}}}, "/home/ana", 0, {}},
      {"no disk holds it", {{{"/mnt/usb", 5}}}, "/home/ana", 0, {}},
      {"an empty mount point holds nothing", {{{"", 7}, {"/mnt/usb", 5}}}, "/home/ana", 0, {}},
      {"a mount point that is not UTF-8 holds no UTF-8 path", {{{"/mnt/\xff\xfe", 9}, {"/", 1}}}, "/mnt/x", 1, {"/"}},
      {"unresolvable path", {{{"/", 100}, {"", 4}}}, "", 0, {}},
      {"no disks", {}, "/home/ana", 0, {}},
      {"a hung or unreadable disk that does not hold the path is never asked",
       {{{"/mnt/nfs", unreadable}, {"/home", 200}, {"/", 100}}}, "/home/ana", 200, {"/home"}},
      {"a disk whose space cannot be read gives way to the next deepest",
       {{{"/", 100}, {"/home", unreadable}, {"/home/ana", unreadable}}}, "/home/ana/x", 100,
       {"/home/ana", "/home", "/"}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.disks.answer(c.path), c.expected) << c.what;
    EXPECT_EQ(c.disks.asked, c.asked) << c.what;
  }
}

// The system's list comes deepest mount first.
TEST(DiskChoice, DeepestMountsComeFirstInTheSystemList) {
  std::vector<std::string> order{"/", "/home", "/media/ana/usb", "/boot"};
  // Longer mount paths come first and "/" last. "/home" and "/boot" are equally long and keep
  // their order here.
  shell::order_deepest_first(order);
  EXPECT_EQ(order, (std::vector<std::string>{"/media/ana/usb", "/home", "/boot", "/"}));
  const auto system = shell::list_disk_mounts();
  // The system list is only checked for non-increasing path length.
  for (std::size_t i = 1; i < system.size(); ++i) EXPECT_GE(system[i - 1].size(), system[i].size());
}

// canonical_path_text follows symlinks and removes "..". It returns empty text for a missing path,
// for empty input and for a result that is not UTF-8.
TEST(DiskChoice, PathsAreMadeCanonicalBeforeMatching) {
  namespace fs = std::filesystem;
  auto folder = fs::temp_directory_path() / ("ov-canonical-" + std::to_string(getpid()));
  fs::create_directories(folder / "real");
  fs::create_symlink(folder / "real", folder / "link");
  auto real = fs::canonical(folder / "real").string();
  EXPECT_EQ(canonical_path_text((folder / "link").string()), real);
  EXPECT_EQ(canonical_path_text((folder / "real" / ".." / "real").string()), real);
  EXPECT_EQ(canonical_path_text((folder / "missing").string()), "");
  EXPECT_EQ(canonical_path_text(""), "");
  fs::create_directories(folder / "bad\xff");
  EXPECT_EQ(canonical_path_text((folder / "bad\xff").string()), "");  // not UTF-8
  fs::remove_all(folder);
}

TEST_F(Dispatcher, GetDiskSpaceAnswersBytesForRealPaths) {
  // Uses the real mount list: the temp folder must map to a mount with free space above zero,
  // answered as an unsigned JSON number.
  auto existing = dispatch(app_, "get_disk_space", {{"path", std::filesystem::temp_directory_path().string()}});
  ASSERT_EQ(existing.answer.answers(), 1);
  ASSERT_TRUE(existing.answer.outcome()->ok);
  EXPECT_TRUE(existing.answer.outcome()->value.is_number_unsigned());
  EXPECT_GT(existing.answer.outcome()->value.get<std::uint64_t>(), 0u);

  // A path that does not resolve matches only a disk with an empty mount point; Linux has none.
  auto missing = dispatch(app_, "get_disk_space", {{"path", "/nonexistent/folder"}});
  // A path that cannot be made canonical answers 0, not an error.
  ASSERT_EQ(missing.answer.answers(), 1);
  EXPECT_EQ(missing.answer.outcome()->value, Json(0));
}

TEST_F(Dispatcher, GeneratePdfIsAnsweredLaterFromAnotherThread) {
  // Even with empty args, generate_pdf answers with a string error from a thread other than the
  // caller's.
  auto call = dispatch(app_, "generate_pdf", Json::object());
  EXPECT_TRUE(call.handled);
  auto outcome = call.answer.wait();
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->ok);
  EXPECT_TRUE(outcome->value.is_string());
  EXPECT_NE(call.answer.answering_thread(), std::this_thread::get_id());
}

TEST(CaptureState, StartsWithBothEndsDisconnected) {
  // A fresh channel pair has no peer on either end: receiving a frame reports Disconnected and
  // sending a command returns false. Each channel is used under its own mutex.
  auto channels = make_capture_channels();
  std::optional<CaptureFrame> frame;
  std::lock_guard frames(channels->frame_mutex);
  EXPECT_EQ(channels->frames.try_recv(frame), RecvStatus::Disconnected);
  std::lock_guard commands(channels->command_mutex);
  EXPECT_FALSE(channels->commands.send(std::string("record")));
}

}  // namespace
}  // namespace ov
