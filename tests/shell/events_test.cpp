// Events emitted from analysis threads reach the GUI thread, each thread's events in the order it
// emitted them; answers to the page's calls are handed to the GUI thread the same way.

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dispatch.h"
#include "shell_app_handle.h"

namespace ov::shell {
namespace {

// Runs the default main context on this (the test's main) thread until done() holds.
template <typename Done>
bool run_gui_until(Done done) {
  g_main_context_acquire(g_main_context_default());
  for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
  g_main_context_release(g_main_context_default());
  return done();
}

TEST(Events, ReachTheGuiThreadInEachEmittersOrder) {
  const auto gui = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> delivered;
  std::atomic<bool> off_gui{false};
  auto handle = std::make_shared<ShellAppHandle>("1.0.0", true, [&](const std::string& event, const std::string& payload) {
    if (std::this_thread::get_id() != gui) off_gui = true;
    std::lock_guard lock(mutex);
    delivered.emplace_back(event, payload);
  });

  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> emitters;
  for (int t = 0; t < kThreads; ++t) {
    emitters.emplace_back([handle, t] {
      for (int i = 0; i < kEach; ++i) {
        ASSERT_TRUE(handle->emit("processing-loading", "[" + std::to_string(i) + "," + std::to_string(t) + "]"));
      }
    });
  }
  for (auto& e : emitters) e.join();
  ASSERT_TRUE(run_gui_until([&] {
    std::lock_guard lock(mutex);
    return delivered.size() == kThreads * kEach;
  }));
  EXPECT_FALSE(off_gui);
  std::map<int, int> next;
  for (const auto& [event, payload] : delivered) {
    EXPECT_EQ(event, "processing-loading");
    int i = 0;
    int t = 0;
    ASSERT_EQ(std::sscanf(payload.c_str(), "[%d,%d]", &i, &t), 2);
    EXPECT_EQ(i, next[t]) << "thread " << t;
    next[t] = i + 1;
  }
}

TEST(Dispatch, RunsAtOnceOnTheGuiThreadAndLaterFromOthers) {
  g_main_context_acquire(g_main_context_default());
  bool ran = false;
  dispatch([&] { ran = true; });
  EXPECT_TRUE(ran);  // the caller owns the GUI context
  g_main_context_release(g_main_context_default());

  std::atomic<bool> ran_from_worker{false};
  std::thread::id where;
  std::thread([&] { dispatch([&] { where = std::this_thread::get_id(); ran_from_worker = true; }); }).join();
  EXPECT_FALSE(ran_from_worker);  // queued, not run on the worker
  ASSERT_TRUE(run_gui_until([&] { return ran_from_worker.load(); }));
  EXPECT_EQ(where, std::this_thread::get_id());
}

}  // namespace
}  // namespace ov::shell
