// The threads whose failures stay with them: a pose worker, the analysis thread of an uploaded video and
// a camera session's thread. A failure that arrives as an exception of any type ends only that thread,
// and so does one whose report cannot be built (the memory is exhausted, so that the failure's own
// message cannot be made) or throws in turn; where the message cannot be built, a fixed text stands for
// it. A program of its own: it replaces the allocation operator with one that fails on request, on the
// asking thread only.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "extract.h"
#include "presentation.h"
#include "threading.h"
#include "wait.h"

// The replacements below pair malloc with free; GCC sees the library's new and takes the pair for a
// mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// The largest allocation the calling thread may still make: set by a failing step, from then on every
// larger allocation on that thread fails, as in a process whose memory is used up (0: all of them).
// Other threads allocate as usual.
thread_local std::size_t t_largest_allocation = std::numeric_limits<std::size_t>::max();
}  // namespace

void* operator new(std::size_t size) {
  if (size > t_largest_allocation) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return size > t_largest_allocation ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

// How a thread's step fails, and what the failure's report says where one is made.
struct Failure {
  const char* name;
  std::function<void()> fail;  // runs on the failing thread and throws
  std::optional<std::string> reported;  // the message of the report; none where no report can be made
};

[[noreturn]] void exhaust_memory() {
  t_largest_allocation = 0;
  throw std::bad_alloc();
}

// An exception whose message is too large to copy once the memory is short: the report's own message
// cannot be built, a short text still can.
[[noreturn]] void throw_with_a_message_too_large_to_copy() {
  const std::runtime_error error(std::string(1 << 20, 'x'));
  t_largest_allocation = 64 * 1024;
  throw error;
}

// The failures every thread meets; `prefix` begins the thread's message for an exception.
std::vector<Failure> failures(const std::string& prefix) {
  return {
      {"an ordinary exception", [] { throw std::runtime_error("the step broke"); }, prefix + "the step broke"},
      {"an exception of no standard type", [] { throw 42; }, prefix + "an unknown exception"},
      {"a message too large to build", throw_with_a_message_too_large_to_copy, prefix + "it ran out of memory"},
      {"no memory left at all", exhaust_memory, std::nullopt},
  };
}

TEST(PoseWorkerMain, AnExceptionFromTheBodyIsRecordedAndEndsOnlyTheWorker) {
  for (const auto& c : failures("a pose worker failed: ")) {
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
    // Even with no memory at all the worker's failure is known, by the fixed text.
    EXPECT_EQ(failure->message, c.reported.value_or("a pose worker failed: it ran out of memory"));
    // The worker's queues closed with it: the pool sees it gone.
    ov::PoseWorker handle(std::move(frame_sender), std::move(result_receiver), end);
    EXPECT_EQ(handle.take_result(), ov::RecvStatus::Disconnected);
    EXPECT_FALSE(ov::send_frame(handle, ov::WorkerFrame{cv::Mat(2, 2, CV_8UC3), 0}));
  }
}

// The events a handle was given, kept apart from it so they outlive it. The room for them is made
// beforehand, so that a thread whose memory is exhausted can still be heard: a payload is moved in and
// a name copied into a string long enough for it, neither of which allocates.
struct Emitted {
  Emitted() {
    room.resize(4);
    for (auto& [name, payload] : room) name.reserve(64);
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> room;
  std::size_t count = 0;

  void record(std::string_view event, std::string payload) {
    std::lock_guard lock(mutex);
    if (count == room.size()) throw std::runtime_error("more events than this test expects");
    room[count].first.assign(event);
    room[count].second = std::move(payload);
    ++count;
  }
  std::vector<std::pair<std::string, std::string>> events() {
    std::lock_guard lock(mutex);
    return {room.begin(), room.begin() + static_cast<std::ptrdiff_t>(count)};
  }
};

// A handle whose first use by the thread fails: the analysis thread's first emit ("processing-navigate"),
// the camera session's first question (where the exit work goes). With `emits_throw`, every emit
// throws, the failure's report included.
class FailingAppHandle final : public ov::AppHandle {
 public:
  FailingAppHandle(std::function<void()> fail, std::shared_ptr<Emitted> emitted, bool emits_throw = false)
      : fail_(std::move(fail)), emitted_(std::move(emitted)), emits_throw_(emits_throw) {}

  ov::Result<void> emit(std::string_view event, std::string payload_json) const override {
    if (event == ov::kNavigateEvent) fail_();
    if (emits_throw_) throw std::runtime_error("the page is gone");
    emitted_->record(event, std::move(payload_json));
    return {};
  }
  ov::Result<std::filesystem::path> resource_dir() const override { return std::filesystem::path(); }
  ov::Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path&) const override {
    return ov::make_error("no files here");
  }
  std::string version() const override { return "1.0.0"; }
  ov::ExitWork* exit_work() const override {
    fail_();
    return nullptr;
  }

 private:
  std::function<void()> fail_;
  std::shared_ptr<Emitted> emitted_;
  bool emits_throw_;
};

std::string error_payload_of(const std::string& message) {
  return ov::error_payload(ov::Error{.message = message});
}

// Runs an uploaded video's analysis thread until it has let go of its handle: the thread has ended.
std::vector<std::pair<std::string, std::string>> run_analysis_thread(std::shared_ptr<const FailingAppHandle> app,
                                                                     const std::shared_ptr<Emitted>& emitted) {
  std::weak_ptr<const FailingAppHandle> held = app;
  ov::spawn_processing_thread(std::move(app), "talk.mp4");
  EXPECT_TRUE(ov::testing::wait_until([&] { return held.expired(); })) << "the analysis thread runs on";
  return emitted->events();
}

// The page learns that the analysis ended in every case, with no memory left at all too: it would
// otherwise wait for results for ever.
TEST(AnalysisThread, AnExceptionEndsOnlyTheThreadAndReachesThePage) {
  for (const auto& c : failures("")) {
    SCOPED_TRACE(c.name);
    auto emitted = std::make_shared<Emitted>();
    ::testing::internal::CaptureStderr();
    const auto events = run_analysis_thread(std::make_shared<FailingAppHandle>(c.fail, emitted), emitted);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, ov::kErrorEvent);
    EXPECT_EQ(events[0].second, error_payload_of(c.reported.value_or("it ran out of memory")));
    if (!c.reported) {
      EXPECT_NE(said.find("it ran out of memory"), std::string::npos) << said;
    }
  }
}

TEST(AnalysisThread, AReportThatThrowsEndsOnlyTheThread) {
  auto emitted = std::make_shared<Emitted>();
  ::testing::internal::CaptureStderr();
  const auto events = run_analysis_thread(
      std::make_shared<FailingAppHandle>([] { throw std::runtime_error("the navigation failed"); }, emitted, true),
      emitted);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(events.empty());
  EXPECT_NE(said.find("the navigation failed"), std::string::npos) << said;
}

TEST(CameraThread, AnExceptionEndsOnlyTheSessionAndReachesThePageWhereItCan) {
  for (const auto& c : failures("")) {
    SCOPED_TRACE(c.name);
    auto [frame_sender, frame_receiver] = ov::channel<ov::CaptureFrame>();
    auto [command_sender, command_receiver] = ov::channel<std::string>();
    ov::CameraThreadState state;
    state.app = std::make_shared<FailingAppHandle>(c.fail, std::make_shared<Emitted>());
    state.commands = std::move(command_receiver);
    state.frames = std::move(frame_sender);
    state.recording_name = "OV-1";
    ::testing::internal::CaptureStderr();
    std::thread(ov::run_camera_capture, std::move(state)).join();
    const std::string said = ::testing::internal::GetCapturedStderr();

    std::optional<ov::CaptureFrame> last;
    const auto status = frame_receiver.try_recv(last);
    if (c.reported) {
      ASSERT_EQ(status, ov::RecvStatus::Value);
      EXPECT_EQ(last->error, *c.reported);
      EXPECT_EQ(last->error_code, ov::error_code::kOther);
    } else {
      EXPECT_EQ(status, ov::RecvStatus::Disconnected);
      EXPECT_NE(said.find("it ran out of memory"), std::string::npos) << said;
    }
  }
}

}  // namespace
