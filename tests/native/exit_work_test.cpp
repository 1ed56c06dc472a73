// The work finished before the program ends: every finisher runs, one that waits, hangs or throws holds
// up neither the others nor the end past the deadline, work that ended by itself is not finished
// again, nothing new is started once the end has begun, and what the deadline cuts off is named on
// stderr.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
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
  auto waiting = work.add("the waiting piece", [&](Clock::time_point deadline) {
    while (!quick_finished && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });
  auto quick = work.add("the quick piece", [&](Clock::time_point) { return quick_finished = true; });
  auto gone = work.add("the piece gone", [&](Clock::time_point) { return ++ended_by_itself > 0; });
  ASSERT_TRUE(waiting && quick && gone);
  gone.reset();  // that work ended by itself

  // Generous: on a busy machine the finishers' threads may start late.
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  ::testing::internal::CaptureStderr();
  work.finish_all(deadline);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "finished work named as cut off";
  // The order, not a time: both pieces were finished, and finish_all returned for that, before the
  // deadline passed.
  EXPECT_TRUE(quick_finished);
  EXPECT_LT(Clock::now(), deadline) << "the quick piece was finished only at the deadline";
  EXPECT_EQ(ended_by_itself, 0);  // left out when the end began: no thread ever runs it
  EXPECT_FALSE(work.add("a late piece", [](Clock::time_point) { return true; })) << "work added while the program ends";
}

TEST(ExitWork, APieceThatHangsHoldsTheEndUpOnlyUntilTheDeadline) {
  ov::ExitWork work;
  // A finisher that hangs (a camera stuck in a read) until the test lets it go.
  std::mutex hold;
  std::condition_variable released;
  bool let_go = false;
  std::atomic<bool> hung_returned = false;
  auto hung = work.add("the recording \"talk.mp4\", which may not play", [&](Clock::time_point) {
    {
      std::unique_lock lock(hold);
      released.wait(lock, [&] { return let_go; });
    }
    hung_returned = true;  // its last touch of this test's state
    return true;
  });
  // A piece that gives up at the deadline (a lock it never got) is cut off as well, named as its work
  // last described it; one that finished beside them is not named.
  auto gave_up = work.add("the PDF report for \"r.pdf\", whose document may remain", [](Clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
    return false;
  });
  auto done = work.add("the finished piece", [](Clock::time_point) { return true; });
  ASSERT_TRUE(hung && gave_up && done);
  gave_up->describe("the PDF report for \"r.pdf\", whose unfinished PDF may remain");

  // The finished piece must have had its turn before the deadline: its thread may start late on a busy
  // machine (under the thread sanitizer beside as many busy processes as processors), so the deadline
  // is generous, and the test lasts that long, for the hung piece holds the end up until then.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  ::testing::internal::CaptureStderr();
  work.finish_all(deadline);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(Clock::now(), deadline) << "returned before the hung finisher or the deadline";
  EXPECT_FALSE(hung_returned);
  EXPECT_NE(said.find("the end of the program cut off the recording \"talk.mp4\", which may not play\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("the end of the program cut off the PDF report for \"r.pdf\", whose unfinished PDF may remain\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("whose document"), std::string::npos) << said;
  EXPECT_EQ(said.find("finished piece"), std::string::npos) << said;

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
  auto broken = work.add("the broken piece", [](Clock::time_point) -> bool {
    throw std::runtime_error("the recorder is broken");
  });
  auto strange = work.add("the strange piece", [](Clock::time_point) -> bool { throw 42; });
  auto quick = work.add("the quick piece", [&](Clock::time_point) { return ++finished > 0; });
  ASSERT_TRUE(broken && strange && quick);
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  ::testing::internal::CaptureStderr();
  work.finish_all(deadline);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(finished, 1);
  // A failed piece counts as ended: the wait does not last until the deadline for it.
  EXPECT_LT(Clock::now(), deadline);
  // Its failure names it; it was not cut off by the limit.
  EXPECT_NE(said.find("finishing the broken piece before the end failed: the recorder is broken\n"), std::string::npos)
      << said;
  EXPECT_NE(said.find("finishing the strange piece before the end failed: an unknown exception\n"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("cut off"), std::string::npos) << said;
}

TEST(ExitWork, ReturnsAtOnceWhenNothingHangs) {
  ov::ExitWork work;
  std::atomic<int> finished = 0;
  auto a = work.add("a", [&](Clock::time_point) { return ++finished > 0; });
  auto b = work.add("b", [&](Clock::time_point) { return ++finished > 0; });
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  work.finish_all(deadline);
  EXPECT_LT(Clock::now(), deadline);
  EXPECT_EQ(finished, 2);
}

}  // namespace
