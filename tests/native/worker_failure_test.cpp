// A pose worker whose body throws ends with its failure recorded, and the program goes on: even when
// the memory is exhausted, so that the failure's own message cannot be built. A program of its own:
// it replaces the allocation operator with one that fails on request, on the asking thread only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "threading.h"

// The replacements below pair malloc with free; GCC sees the library's new and takes the pair for a
// mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Set by a worker body: from then on every allocation on that thread fails, as in a process whose
// memory is used up. Other threads allocate as usual.
thread_local bool t_memory_exhausted = false;
}  // namespace

void* operator new(std::size_t size) {
  if (t_memory_exhausted) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return t_memory_exhausted ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

struct ThrowingBody {
  const char* name;
  std::function<void()> fail;  // runs on the worker's thread and throws
  std::string expected;        // the recorded failure's message
};

TEST(PoseWorkerMain, AnExceptionFromTheBodyIsRecordedAndEndsOnlyTheWorker) {
  const std::vector<ThrowingBody> cases = {
      {"out of memory, and no memory left for the message",
       [] {
         t_memory_exhausted = true;
         throw std::bad_alloc();
       },
       "a pose worker failed: it ran out of memory"},
      {"an ordinary exception", [] { throw std::runtime_error("the frame is broken"); },
       "a pose worker failed: the frame is broken"},
      {"an exception of no standard type", [] { throw 42; }, "a pose worker failed: an unknown exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [frame_sender, frame_receiver] = ov::channel<ov::WorkerFrame>();
    auto [result_sender, result_receiver] = ov::channel<ov::FrameResult>();
    auto end = std::make_shared<ov::WorkerEnd>();
    const ov::WorkerBody body = [&c](const ov::AppHandlePtr&, ov::PoseModel, ov::Receiver<ov::WorkerFrame>&,
                                     ov::Sender<ov::FrameResult>&) -> ov::Result<void> {
      c.fail();
      return {};
    };
    std::thread worker(ov::pose_worker_main, nullptr, nullptr, std::move(frame_receiver), std::move(result_sender),
                       body, end);
    worker.join();
    const auto failure = end->error();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, c.expected);
    // The worker's queues closed with it: the pool sees it gone.
    ov::PoseWorker handle(std::move(frame_sender), std::move(result_receiver), end);
    EXPECT_EQ(handle.take_result(), ov::RecvStatus::Disconnected);
    EXPECT_FALSE(ov::send_frame(handle, ov::WorkerFrame{cv::Mat(2, 2, CV_8UC3), 0}));
  }
}

}  // namespace
