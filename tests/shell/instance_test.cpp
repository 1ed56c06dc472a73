// One program per data folder: the first start holds the folder, a later one asks it for its window
// and ends, a holder that is ending is waited for, and a holder that died leaves nothing that blocks.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "instance.h"

namespace ov::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path fresh_folder(const std::string& name) {
  auto folder = fs::temp_directory_path() / ("ov-instance-" + std::to_string(getpid())) / name / "com.example.app";
  fs::remove_all(folder.parent_path());
  return folder;
}

// A main context of its own, run on a thread as the GUI thread runs the program's.
class Loop {
 public:
  Loop() : context_(g_main_context_new()) {
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      while (!stop_) g_main_context_iteration(context_, TRUE);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~Loop() {
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
    g_main_context_unref(context_);
  }
  GMainContext* context() const { return context_; }

 private:
  GMainContext* context_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::unique_ptr<InstanceClaim> claim_or_fail(const fs::path& folder, InstanceClaim::Knock knock, GMainContext* context) {
  auto outcome = claim_data_folder(folder, std::move(knock), 2s, context);
  if (!outcome) {
    ADD_FAILURE() << outcome.error().message;
    return nullptr;
  }
  auto* claim = std::get_if<std::unique_ptr<InstanceClaim>>(&*outcome);
  if (claim == nullptr) {
    ADD_FAILURE() << "handed over: " << std::get<HandedOver>(*outcome).message;
    return nullptr;
  }
  return std::move(*claim);
}

// A holder's answer that counts how often it was asked.
InstanceClaim::Knock counted(std::atomic<int>& knocks, HolderState answer) {
  return [&knocks, answer] {
    ++knocks;
    return answer;
  };
}

HandedOver handed_over_or_fail(const fs::path& folder, std::chrono::milliseconds patience) {
  auto outcome = claim_data_folder(folder, [] { return HolderState::Shown; }, patience);
  if (!outcome) {
    ADD_FAILURE() << outcome.error().message;
    return {};
  }
  if (!std::holds_alternative<HandedOver>(*outcome)) {
    ADD_FAILURE() << "a second start got the folder";
    return {};
  }
  return std::get<HandedOver>(*outcome);
}

TEST(InstanceClaim, ALaterStartAsksTheHolderAndEnds) {
  struct Case {
    HolderState holder_answers;
    const char* says;
  };
  const Case cases[] = {
      {HolderState::Shown, "its window was brought to the front"},
      {HolderState::Starting, "its window will appear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const auto folder = fresh_folder("asks");
    Loop loop;
    std::atomic<int> knocks{0};
    auto holder = claim_or_fail(folder, counted(knocks, c.holder_answers), loop.context());
    ASSERT_TRUE(holder);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);

    const HandedOver later = handed_over_or_fail(folder, 2s);
    EXPECT_EQ(later.exit_code, 0);
    EXPECT_EQ(knocks, 1);
    EXPECT_NE(later.message.find(c.says), std::string::npos) << later.message;
    EXPECT_NE(later.message.find(folder.string()), std::string::npos) << later.message;
    EXPECT_NE(later.message.find("process " + std::to_string(getpid())), std::string::npos) << later.message;
  }
}

TEST(InstanceClaim, ALaterStartWaitsForAHolderThatIsEnding) {
  const auto folder = fresh_folder("ending");
  Loop loop;
  std::unique_ptr<InstanceClaim> holder;
  std::atomic<bool> asked{false};
  // The holder says it is ending and then lets the folder go, as a program does whose window closed.
  holder = claim_or_fail(
      folder,
      [&] {
        asked = true;
        GSource* release = g_idle_source_new();
        g_source_set_callback(
            release,
            [](gpointer held) -> gboolean {
              static_cast<std::unique_ptr<InstanceClaim>*>(held)->reset();
              return G_SOURCE_REMOVE;
            },
            &holder, nullptr);
        g_source_attach(release, loop.context());
        g_source_unref(release);
        return HolderState::Ending;
      },
      loop.context());
  ASSERT_TRUE(holder);

  auto later = claim_or_fail(folder, [] { return HolderState::Shown; }, nullptr);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(later);
}

TEST(InstanceClaim, AHolderThatNeverLetsGoEndsTheLaterStartWithAnError) {
  const auto folder = fresh_folder("stuck");
  Loop loop;
  auto ending = claim_or_fail(folder, [] { return HolderState::Ending; }, loop.context());
  ASSERT_TRUE(ending);
  HandedOver later = handed_over_or_fail(folder, 300ms);
  EXPECT_EQ(later.exit_code, 1);
  EXPECT_NE(later.message.find("is still ending"), std::string::npos) << later.message;

  // One that no longer listens at all (its loop ended) is as good as silent.
  ending->stop_listening();
  later = handed_over_or_fail(folder, 300ms);
  EXPECT_EQ(later.exit_code, 1);
  EXPECT_NE(later.message.find("does not answer"), std::string::npos) << later.message;
}

TEST(InstanceClaim, AHolderThatDiedBlocksNothing) {
  const auto folder = fresh_folder("died");
  fs::create_directories(folder);
  // A holder killed while it held the lock, leaving its lock file and socket file behind.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int lock = open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) _exit(1);
    const int socket_file = open((folder / "instance.socket").c_str(), O_RDWR | O_CREAT, 0600);
    if (socket_file < 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(handed_over_or_fail(folder, 100ms).exit_code, 1);  // held while it lives
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);

  Loop loop;
  std::atomic<int> knocks{0};
  auto next = claim_or_fail(folder, counted(knocks, HolderState::Shown), loop.context());
  ASSERT_TRUE(next);
  // It listens where the dead one's socket file was.
  EXPECT_EQ(handed_over_or_fail(folder, 2s).exit_code, 0);
  EXPECT_EQ(knocks, 1);
}

}  // namespace
}  // namespace ov::shell
