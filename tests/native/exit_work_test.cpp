// The work finished before the program ends: every finisher runs, one that waits, hangs or throws holds
// up neither the others nor the end past the deadline, work that ended by itself is not finished
// again, and nothing new is started once the end has begun.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "exit_work.h"

namespace {

using Clock = ov::ExitWork::Clock;

TEST(ExitWork, FinishesWorkThatEndsInTimeBeforeTheDeadlineAndThenTakesNoMore) {
  ov::ExitWork work;
  std::atomic<bool> quick_finished = false;
  std::atomic<int> ended_by_itself = 0;
  // A piece that cannot end before the quick one has: run one after the other, it would hold the
  // quick one up until the deadline.
  auto waiting = work.add([&](Clock::time_point deadline) {
    while (!quick_finished && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  auto quick = work.add([&](Clock::time_point) { quick_finished = true; });
  auto gone = work.add([&](Clock::time_point) { ++ended_by_itself; });
  ASSERT_TRUE(waiting && quick && gone);
  gone.reset();  // that work ended by itself

  // Generous: on a busy machine the finishers' threads may start late.
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  work.finish_all(deadline);
  // The order, not a time: both pieces were finished, and finish_all returned for that, before the
  // deadline passed.
  EXPECT_TRUE(quick_finished);
  EXPECT_LT(Clock::now(), deadline) << "the quick piece was finished only at the deadline";
  EXPECT_EQ(ended_by_itself, 0);  // left out when the end began: no thread ever runs it
  EXPECT_FALSE(work.add([](Clock::time_point) {})) << "work added while the program ends";
}

TEST(ExitWork, APieceThatHangsHoldsTheEndUpOnlyUntilTheDeadline) {
  ov::ExitWork work;
  // A finisher that hangs (a camera stuck in a read) until the test lets it go.
  std::mutex hold;
  std::condition_variable released;
  bool let_go = false;
  std::atomic<bool> hung_returned = false;
  auto hung = work.add([&](Clock::time_point) {
    {
      std::unique_lock lock(hold);
      released.wait(lock, [&] { return let_go; });
    }
    hung_returned = true;  // its last touch of this test's state
  });
  ASSERT_TRUE(hung);

  const auto deadline = Clock::now() + std::chrono::milliseconds(300);
  work.finish_all(deadline);
  EXPECT_GE(Clock::now(), deadline) << "returned before the hung finisher or the deadline";
  EXPECT_FALSE(hung_returned);

  {
    std::lock_guard lock(hold);
    let_go = true;
  }
  released.notify_all();
  while (!hung_returned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(ExitWork, AFinisherThatThrowsEndsNeitherTheProgramNorTheOtherWork) {
  ov::ExitWork work;
  std::atomic<int> finished = 0;
  auto broken = work.add([](Clock::time_point) { throw std::runtime_error("the recorder is broken"); });
  auto strange = work.add([](Clock::time_point) { throw 42; });
  auto quick = work.add([&](Clock::time_point) { ++finished; });
  ASSERT_TRUE(broken && strange && quick);
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  work.finish_all(deadline);
  EXPECT_EQ(finished, 1);
  // A failed piece counts as ended: the wait does not last until the deadline for it.
  EXPECT_LT(Clock::now(), deadline);
}

TEST(ExitWork, ReturnsAtOnceWhenNothingHangs) {
  ov::ExitWork work;
  std::atomic<int> finished = 0;
  auto a = work.add([&](Clock::time_point) { ++finished; });
  auto b = work.add([&](Clock::time_point) { ++finished; });
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  work.finish_all(deadline);
  EXPECT_LT(Clock::now(), deadline);
  EXPECT_EQ(finished, 2);
}

}  // namespace
