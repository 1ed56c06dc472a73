// The start routine's exit codes, the end of the program, the task runtime, and the application
// handle's checks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "shell.h"
#include "shell_app_handle.h"
#include "task_runtime.h"
#include "wait.h"

namespace ov::shell {
namespace {

// Three runs of start: a plain return gives 0, a panic gives kPanicExitCode with a report on
// stderr, and an escaped exception gives the same code with its type named.
TEST(StartRoutine, ExitCodeIsZeroOnReturnAnd101OnPanic) {
  char name[] = "ostrel-vantyk";
  char flag[] = "--automation";
  char* argv[] = {name, flag, nullptr};

  // Static, so the captureless lambda can set it without capturing anything.
  static bool ran = false;
  EXPECT_EQ(start([] { ran = true; }, 2, argv), 0);
  EXPECT_TRUE(ran);
  // Checked right after the start given argc 2, so both argv entries are expected and the trailing
  // null is not.
  EXPECT_EQ(process_args(), (std::vector<std::string>{"ostrel-vantyk", "--automation"}));

  ::testing::internal::CaptureStderr();
  int code = start([] { panic("start-up failed: no window"); }, 1, argv);
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kPanicExitCode);
  EXPECT_TRUE(report.starts_with("thread 'main' panicked at ")) << report;
  EXPECT_NE(report.find("process_test.cpp:"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with(":\nstart-up failed: no window\n")) << report;

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(start([] { throw std::bad_alloc(); }, 1, argv), kPanicExitCode);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("bad_alloc"), std::string::npos);
}

// An application whose event loop ends at once, as after a close of the window.
class ClosedApp final : public App {
 public:
  AppHandlePtr handle() const override { return handle_; }
  const std::vector<Plugin>& plugins() const override { return plugins_; }
  std::vector<std::string> uri_schemes() const override { return {}; }
  std::string asset_base() const override { return {}; }

 protected:
  // Returns 0 at once; the death test below expects run() to end the process with 0 only after the
  // registered exit work has printed its line.
  int run_event_loop() override { return 0; }

 private:
  // The empty callback drops any event; false is the flag that the file test below shows refusing
  // read_file.
  std::shared_ptr<ShellAppHandle> handle_ =
      std::make_shared<ShellAppHandle>("1.0.0", false, [](const std::string&, const std::string&) {});
  std::vector<Plugin> plugins_;
};

// A recorder's release on a slow, busy machine: longer than a second, and the file plays only once it
// has returned.
[[noreturn]] void close_while_work_needs_two_seconds() {
  ClosedApp app;
  // The work is handed a time point from ExitWork::Clock but ignores it and sleeps two seconds
  // regardless.
  auto entry = app.handle()->exit_work()->add("the slow piece", [](ExitWork::Clock::time_point) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    constexpr char kDone[] = "the work is finished\n";
    (void)!::write(STDERR_FILENO, kDone, sizeof kDone - 1);
    return true;
  });
  // A failed registration ends the child with 2, which the death test then reports as a wrong exit
  // code.
  if (!entry) std::_Exit(2);
  app.run();
}

TEST(EndOfProgram, FinishesWorkThatNeedsMoreThanASecondBeforeTheProcessEnds) {
  // The threadsafe style re-executes the test binary for the child, so it does not start from a
  // forked copy of this process's threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The line is written only after the two-second sleep, so a process that ends earlier fails on
  // its output even when its code is 0.
  EXPECT_EXIT(close_while_work_needs_two_seconds(), ::testing::ExitedWithCode(0), "the work is finished");
}

TEST(TaskRuntime, RunsTasksOffTheCallingThreadAndSurvivesAFailingTask) {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  {
    // With a runtime of 1 the tasks are expected in spawn order 0 to 4, and the throwing task
    // spawned first must not stop the rest.
    TaskRuntime runtime(1);
    runtime.spawn([] { throw std::runtime_error("task broke"); });
    for (int i = 0; i < 5; ++i) {
      runtime.spawn([&, i] {
        std::lock_guard lock(mutex);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  }  // runs what is queued, then joins
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  // Every recorded thread differs from the test's own.
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(TaskRuntime, RunsTasksSideBySide) {
  std::atomic<int> begun{0};
  std::atomic<int> met{0};
  std::atomic<int> finished{0};
  TaskRuntime runtime(2);  // joined before the counters its tasks use go away
  for (int i = 0; i < 2; ++i) {
    runtime.spawn([&] {
      ++begun;
      // Each task waits for the other to begin; run one after the other, the first waits in vain.
      if (ov::testing::wait_until([&] { return begun.load() == 2; })) ++met;
      ++finished;
    });
  }
  // met reaches 2 only if both tasks saw begun at 2, which needs them running at the same time.
  ASSERT_TRUE(ov::testing::wait_until([&] { return finished.load() == 2; }, std::chrono::seconds(40)));
  EXPECT_EQ(met.load(), 2);
}

TEST(ApplicationHandle, RefusesBadEventNamesAndPayloadsBeforeQueueingThem) {
  int delivered = 0;
  ShellAppHandle handle("1.0.0", false, [&](const std::string&, const std::string&) { ++delivered; });
  const std::pair<const char*, bool> names[] = {
      {"processing-results", true}, {"ov://drag-drop", true}, {"a_b:c/d-1", true},
      {"", false},                   {"has space", false},     {"dot.ted", false},   {"ümlaut", false},
  };
  for (const auto& [name, valid] : names) EXPECT_EQ(is_valid_event_name(name), valid) << name;

  // A bad name, unfinished JSON "[1," and an empty payload each get no value back, and delivered
  // staying 0 shows none was queued.
  EXPECT_FALSE(handle.emit("has space", "[1,1]").has_value());
  EXPECT_FALSE(handle.emit("loading-progress", "[1,").has_value());
  EXPECT_FALSE(handle.emit("loading-progress", "").has_value());
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(handle.version(), "1.0.0");
}

TEST(ApplicationHandle, ReadsFilesOnlyThroughTheFileSystemPlugin) {
  ShellAppHandle without("1.0.0", false, [](const std::string&, const std::string&) {});
  ShellAppHandle with("1.0.0", true, [](const std::string&, const std::string&) {});
  auto dir = with.resource_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_TRUE(std::filesystem::exists(*dir / "shell_unit_tests"));  // the running executable's folder

  // The test binary reads itself, a file known to exist, and the byte count must equal its size on
  // disk.
  auto self = *dir / "shell_unit_tests";
  // Without the plugin flag the read is refused even though the file exists.
  EXPECT_FALSE(without.read_file(self).has_value());
  auto bytes = with.read_file(self);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), std::filesystem::file_size(self));
  EXPECT_FALSE(with.read_file(*dir / "no-such-file").has_value());
}

}  // namespace
}  // namespace ov::shell
