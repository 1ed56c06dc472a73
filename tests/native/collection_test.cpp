#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "recording_app_handle.h"
#include "test_workers.h"
#include "threading.h"
#include "wait.h"

namespace {

using ov::FrameResult;
using ov::PoseWorker;
using ov::testing::RecordingAppHandle;
using ov::testing::wait_until;

// A pool whose workers the test plays itself: it holds each worker's far ends, takes the frames that
// send_frame handed over and answers them when it likes.
struct HandPool {
  std::vector<PoseWorker> pool;
  std::vector<ov::Sender<FrameResult>> result_senders;
  std::vector<ov::Receiver<ov::WorkerFrame>> frame_receivers;
};

HandPool hand_pool(std::size_t workers) {
  HandPool hp;
  for (std::size_t k = 0; k < workers; ++k) {
    auto [ftx, frx] = ov::channel<ov::WorkerFrame>();
    auto [rtx, rrx] = ov::channel<FrameResult>();
    hp.pool.emplace_back(std::move(ftx), std::move(rrx));
    hp.result_senders.push_back(std::move(rtx));
    hp.frame_receivers.push_back(std::move(frx));
  }
  return hp;
}

// The worker's side: answers the oldest frame handed to `worker` with `label`.
void answer(HandPool& hp, std::size_t worker, const std::string& label = "hidden_hands") {
  std::optional<ov::WorkerFrame> frame;
  ASSERT_EQ(hp.frame_receivers[worker].try_recv(frame), ov::RecvStatus::Value);
  hp.result_senders[worker].send(FrameResult{{label, "no_detection"}, frame->frame_number});
}

void hand_over(HandPool& hp, std::size_t worker, std::int32_t frame) {
  ASSERT_TRUE(ov::send_frame(hp.pool[worker], {cv::Mat(), frame}));
}

// A frame handed over and answered at once: its result waits in the worker's result queue.
void queue_result(HandPool& hp, std::size_t worker, std::int32_t frame) {
  hand_over(hp, worker, frame);
  answer(hp, worker);
}

std::vector<std::string> loading_payloads(const RecordingAppHandle& app) {
  std::vector<std::string> out;
  for (const auto& e : app.events()) {
    EXPECT_EQ(e.name, "processing-loading");
    out.push_back(e.payload);
  }
  return out;
}

// Hands `worker` frames until one is refused, and answers whether that came in time: a worker's end
// shows to the pool only as its queue refusing frames. A live worker just takes the frames.
bool refuses_frames(ov::PoseWorker& worker) {
  return wait_until([&] { return !ov::send_frame(worker, {cv::Mat(), 0}); });
}

TEST(PoolSize, WorkersFromProcessorCount) {
  const struct {
    std::optional<unsigned> processors;
    std::size_t workers;
  } cases[] = {{std::nullopt, 1}, {0u, 1}, {1u, 1}, {2u, 1}, {3u, 1}, {4u, 2}, {8u, 6}, {12u, 10}, {16u, 14}};
  for (const auto& c : cases) EXPECT_EQ(ov::pose_worker_count(c.processors), c.workers);
}

// Pins the calling thread to at most `limit` of the processors it may run on now, and undoes that
// when it goes out of scope. Threads started meanwhile inherit the narrower set.
class ProcessorLimit {
 public:
  explicit ProcessorLimit(int limit) {
    CPU_ZERO(&original_);
    CPU_ZERO(&narrowed_);
    ok_ = sched_getaffinity(0, sizeof original_, &original_) == 0;
    for (int cpu = 0; ok_ && cpu < CPU_SETSIZE && count_ < limit; ++cpu) {
      if (CPU_ISSET(cpu, &original_)) {
        CPU_SET(cpu, &narrowed_);
        ++count_;
      }
    }
    ok_ = ok_ && sched_setaffinity(0, sizeof narrowed_, &narrowed_) == 0;
  }
  ~ProcessorLimit() { sched_setaffinity(0, sizeof original_, &original_); }
  bool ok() const { return ok_; }
  unsigned count() const { return static_cast<unsigned>(count_); }

 private:
  cpu_set_t original_;
  cpu_set_t narrowed_;
  int count_ = 0;
  bool ok_ = false;
};

TEST(PoolSize, CountsOnlyTheProcessorsTheProgramMayRunOn) {
  // A program started on a subset of the machine's processors (taskset, a container's cpuset) has
  // only those: a pool sized by the whole machine would crowd them with idle-waiting sessions.
  auto app = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("affinity"));
  auto body = ov::testing::echo_body([](const ov::WorkerFrame&) { return std::string("x"); });
  ProcessorLimit limit(4);
  ASSERT_TRUE(limit.ok());
  EXPECT_EQ(ov::available_processors(), std::optional<unsigned>(limit.count()));
  auto pool = ov::spawn_pose_workers(app, body);
  ASSERT_TRUE(pool) << pool.error().message;
  EXPECT_EQ(pool->size(), ov::pose_worker_count(limit.count()));
}

TEST(Collection, ExpectedZeroReturnsAtOnceWithoutEvents) {
  auto app = std::make_shared<RecordingAppHandle>();
  auto hp = hand_pool(3);
  const auto start = std::chrono::steady_clock::now();
  auto results = ov::collect_results(hp.pool, 0, app);
  ASSERT_TRUE(results);
  EXPECT_TRUE(results->empty());
  EXPECT_TRUE(app->events().empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));  // no pass, no sleep
}

TEST(Collection, SixWorkersTenResultsSendNoProgress) {
  auto app = std::make_shared<RecordingAppHandle>();
  auto hp = hand_pool(6);
  std::int32_t frame = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    for (int r = 0; r < (k < 4 ? 2 : 1); ++r) queue_result(hp, k, frame++);
  }
  auto results = ov::collect_results(hp.pool, 10, app);
  ASSERT_TRUE(results);
  EXPECT_EQ(results->size(), 10u);
  EXPECT_TRUE(app->events().empty());  // passes end at 6 and 10, neither a multiple of 4
}

TEST(Collection, EightExpectedEndsWithEightOfEight) {
  auto app = std::make_shared<RecordingAppHandle>();
  auto hp = hand_pool(2);
  for (std::int32_t f = 0; f < 8; ++f) queue_result(hp, static_cast<std::size_t>(f % 2), f);
  auto results = ov::collect_results(hp.pool, 8, app);
  ASSERT_TRUE(results);
  EXPECT_EQ(loading_payloads(*app), (std::vector<std::string>{"[4,8]", "[8,8]"}));  // passes end at 2, 4, 6, 8
}

TEST(Collection, ZeroIsReportedOnEveryPassUntilResultsArrive) {
  auto app = std::make_shared<RecordingAppHandle>();
  auto hp = hand_pool(1);
  hand_over(hp, 0, 0);
  std::thread late([&] {
    // Answered once three passes have reported nothing done (or, if they never do, at the wait's end,
    // so that the collection still ends and the count below fails).
    wait_until([&] { return app->events().size() >= 3; });
    answer(hp, 0);
  });
  auto results = ov::collect_results(hp.pool, 1, app);
  late.join();
  ASSERT_TRUE(results);
  const auto payloads = loading_payloads(*app);
  EXPECT_GE(payloads.size(), 3u);
  for (const auto& p : payloads) EXPECT_EQ(p, "[0,1]");
}

TEST(Collection, RoundRobinResultsComeBackInFrameOrder) {
  auto app = std::make_shared<RecordingAppHandle>();
  auto hp = hand_pool(4);
  for (std::int32_t sample = 0; sample < 20; ++sample) queue_result(hp, static_cast<std::size_t>(sample % 4), sample * 6);
  // Gathered order is worker by worker: 0, 24, 48, ..., 6, 30, ...
  auto results = ov::collect_results(hp.pool, 20, nullptr);
  ASSERT_TRUE(results);
  const auto gathered = ov::gather_results(hp.pool);
  EXPECT_EQ(gathered[1].frame_number, 24);
  for (std::size_t i = 0; i < results->size(); ++i) EXPECT_EQ((*results)[i].frame_number, static_cast<std::int32_t>(i * 6));
}

TEST(Collection, EqualFrameNumbersKeepGatheredOrder) {
  auto hp = hand_pool(2);
  hand_over(hp, 0, 5);
  hand_over(hp, 1, 5);
  answer(hp, 0, "first");
  answer(hp, 1, "second");
  auto results = ov::collect_results(hp.pool, 2, nullptr);
  ASSERT_TRUE(results);
  EXPECT_EQ((*results)[0].labels[0], "first");
  EXPECT_EQ((*results)[1].labels[0], "second");
}

TEST(Collection, WorkerThatEndedOwingResultsDoesNotHang) {
  auto hp = hand_pool(3);
  queue_result(hp, 0, 0);
  queue_result(hp, 1, 6);
  hand_over(hp, 2, 12);                             // worker 2 owes two results...
  hand_over(hp, 2, 18);
  { auto gone = std::move(hp.result_senders[2]); }  // ...and has ended
  auto results = ov::collect_results(hp.pool, 4, nullptr);
  ASSERT_FALSE(results);
  EXPECT_NE(results.error().message.find("2 of 4"), std::string::npos) << results.error().message;
}

TEST(Collection, SlowLiveWorkersAreWaitedFor) {
  // Every frame handed over is counted, so workers that take their time are owed results, not given up.
  auto app = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("slow"));
  auto slow = ov::testing::echo_body([](const ov::WorkerFrame& f) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return "seen-" + std::to_string(f.frame_number);
  });
  auto pool = ov::spawn_pose_workers(app, slow);
  ASSERT_TRUE(pool) << pool.error().message;
  const auto frames = static_cast<std::int32_t>(2 * pool->size());
  for (std::int32_t n = 0; n < frames; ++n) {
    ASSERT_TRUE(ov::send_frame((*pool)[static_cast<std::size_t>(n) % pool->size()], {cv::Mat(), n}));
  }
  for (const auto& worker : *pool) EXPECT_EQ(worker.sent(), 2u);
  auto results = ov::collect_results(*pool, static_cast<std::uint64_t>(frames), nullptr);
  ASSERT_TRUE(results) << results.error().message;
  ASSERT_EQ(results->size(), static_cast<std::size_t>(frames));
  for (std::int32_t n = 0; n < frames; ++n) EXPECT_EQ((*results)[static_cast<std::size_t>(n)].frame_number, n);
  for (const auto& worker : *pool) EXPECT_EQ(worker.owed(), 0u);
  EXPECT_TRUE(ov::stop_pose_workers(*pool));
}

TEST(Collection, FailedProgressEventIsReturned) {
  auto app = std::make_shared<RecordingAppHandle>();
  app->fail_emits_of("processing-loading");
  auto hp = hand_pool(1);
  hand_over(hp, 0, 0);
  auto results = ov::collect_results(hp.pool, 1, app);  // first pass ends on 0: the emit fails
  ASSERT_FALSE(results);
}

TEST(ReadingCollection, ProgressWhileReadingKeepsBelowTheEndAndAboveTheFramesHandedOver) {
  // Each frame is answered before the next hand-over, which takes the answer in: done grows by one.
  const struct {
    std::optional<std::uint64_t> estimate;
    std::vector<std::string> payloads;
  } cases[] = {
      {100, {"[1,100]", "[2,100]", "[3,100]", "[4,100]"}},
      {3, {"[1,3]", "[2,3]", "[3,4]", "[4,5]"}},  // too small: never 100 %, never below the frames handed over
      {std::nullopt, {}},                         // no frame count: nothing until the collection after the reading
  };
  for (const auto& c : cases) {
    auto app = std::make_shared<RecordingAppHandle>();
    auto hp = hand_pool(1);
    ov::ReadingCollection collection(hp.pool, app, c.estimate);
    for (std::int32_t n = 0; n < 5; ++n) {
      ASSERT_TRUE(collection.hand_over(0, {cv::Mat(), n}));
      answer(hp, 0);
    }
    EXPECT_EQ(loading_payloads(*app), c.payloads);
  }
}

TEST(ReadingCollection, TheReaderWaitsForRoomCountedAndInBytes) {
  // Small frames: a worker holds five. 4K frames (25 MB): two workers hold one between them, as the
  // pool holds no more bytes than three 1080p frames per worker.
  const struct {
    cv::Size size;
    bool alternate;    // hand the frames to workers 0, 1, 0, ... instead of all to worker 0
    int go_through;    // frames handed over before the reader waits
  } cases[] = {{{64, 48}, false, 5}, {{3840, 2160}, true, 1}, {{1920, 1080}, true, 6}};
  for (const auto& c : cases) {
    auto hp = hand_pool(2);
    std::atomic<int> handed = 0;
    std::thread reader([&] {
      ov::ReadingCollection collection(hp.pool, nullptr, std::nullopt);
      for (int n = 0; n <= c.go_through; ++n) {
        const std::size_t index = c.alternate ? static_cast<std::size_t>(n % 2) : 0;
        ASSERT_TRUE(collection.hand_over(index, {cv::Mat(c.size, CV_8UC3, cv::Scalar::all(0)), n}));
        ++handed;
      }
    });
    EXPECT_TRUE(wait_until([&] { return handed >= c.go_through; })) << c.size.width;
    // The reader now waits for an answer. Watched for 100 ms: without the wait, the next hand-over
    // goes through within a few milliseconds (the time to make a 4K frame), long before that.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(handed.load(), c.go_through) << c.size.width;
    answer(hp, 0);  // the oldest frame is worker 0's
    reader.join();
    EXPECT_EQ(handed.load(), c.go_through + 1) << c.size.width;
  }
}

TEST(WorkerPool, SpawnedWorkersAnswerEveryFrameAndStop) {
  auto app = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("pool"));
  auto body = ov::testing::echo_body([](const ov::WorkerFrame& f) { return "seen-" + std::to_string(f.frame_number); });
  auto pool = ov::spawn_pose_workers(app, body);
  ASSERT_TRUE(pool) << pool.error().message;
  ASSERT_EQ(pool->size(), ov::pose_worker_count(ov::available_processors()));
  for (std::int32_t n = 0; n < 25; ++n) {
    ASSERT_TRUE(ov::send_frame((*pool)[static_cast<std::size_t>(n) % pool->size()], {cv::Mat(), n}));
  }
  auto results = ov::collect_results(*pool, 25, nullptr);
  ASSERT_TRUE(results);
  for (std::int32_t n = 0; n < 25; ++n) EXPECT_EQ((*results)[static_cast<std::size_t>(n)].labels[0], "seen-" + std::to_string(n));
  ASSERT_TRUE(ov::stop_pose_workers(*pool));
  // After the stop message a worker reads nothing more: its queue's receiver goes away.
  EXPECT_TRUE(refuses_frames((*pool)[0]));
}

TEST(WorkerPool, MissingPoseModelFailsTheSpawn) {
  auto app = std::make_shared<RecordingAppHandle>(std::filesystem::temp_directory_path() / "ov-no-such-resources");
  auto pool = ov::spawn_pose_workers(app, ov::testing::echo_body([](const ov::WorkerFrame&) { return std::string("x"); }));
  ASSERT_FALSE(pool);
  EXPECT_NE(pool.error().message.find("yolov8n-pose.onnx"), std::string::npos) << pool.error().message;
  EXPECT_EQ(pool.error().code, "models_missing");
}

TEST(WorkerPool, AnExceptionEndsOnlyItsWorker) {
  auto app = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("throwing"));
  ov::WorkerBody throwing = [](const ov::AppHandlePtr&, ov::PoseModel, ov::Receiver<ov::WorkerFrame>&,
                               ov::Sender<FrameResult>&) -> ov::Result<void> { throw std::bad_alloc(); };
  auto pool = ov::spawn_pose_workers(app, throwing);
  ASSERT_TRUE(pool);
  EXPECT_TRUE(refuses_frames((*pool)[0]));  // still running: the process was not ended
}

TEST(WorkerPool, FailingWorkerMakesSendsFail) {
  auto app = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("failing"));
  ov::WorkerBody failing = [](const ov::AppHandlePtr&, ov::PoseModel, ov::Receiver<ov::WorkerFrame>&,
                              ov::Sender<FrameResult>&) -> ov::Result<void> { return ov::make_error("no classifier"); };
  auto pool = ov::spawn_pose_workers(app, failing);
  ASSERT_TRUE(pool);
  EXPECT_TRUE(refuses_frames((*pool)[0]));
  EXPECT_FALSE(ov::stop_pose_workers(*pool));
}

}  // namespace
