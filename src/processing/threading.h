#pragma once
// The pool of pose workers of one analysis, the messages between reader, workers and collector, and
// the collection of their results in frame order.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app_handle.h"
#include "channel.h"
#include "onnx.h"
#include "result.h"

namespace ov {

// One frame for a worker; frame_number -1 (with an empty image) tells the worker to stop.
struct WorkerFrame {
  cv::Mat image;
  std::int32_t frame_number = -1;
};

// The two labels of one analysed frame: labels[0] upper body, labels[1] lower body.
struct FrameResult {
  std::vector<std::string> labels;
  std::int32_t frame_number = 0;
};

// The model files a worker loads, from the resource directory's "models" folder.
inline constexpr const char* kPoseModelFile = "yolov8n-pose.onnx";
inline constexpr const char* kUpperModelFile = "knn_upper.onnx";
inline constexpr const char* kLowerModelFile = "knn_lower.onnx";

// A model file that cannot be read or loaded, for want of `cause`: for the page, the models are missing,
// unless the memory ran out while they were read or loaded, which keeps the code and the marking of
// the exhausted memory and says so. The reason names the file.
Error model_failure(const std::string& file_name, const Error& cause);

// Reads "models/<file_name>" from the resource directory; what cannot be read is a model_failure.
Result<std::vector<std::uint8_t>> read_model(const AppHandle& app, const std::string& file_name);

// Why a worker's thread ended early, written by the worker before its queues close: whoever then finds
// a queue disconnected can tell the page the cause (a model that does not load) instead of "the worker
// has ended". Safe from any thread.
class WorkerEnd {
 public:
  void record(Error error);
  // For the worker's last handler: a failure that could not be recorded as an Error (the memory is
  // exhausted); a fixed message stands for it. Cannot throw.
  void record_unreported() noexcept;
  std::optional<Error> error() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Error> error_;
  bool out_of_memory_ = false;  // the failure whose message could not be built
};

// The pool's handle on one worker. Its frame sender is reachable only through send_frame (and the stop
// message), so every frame handed over is counted: the collector knows which workers still owe results.
class PoseWorker {
 public:
  PoseWorker(Sender<WorkerFrame> frames, Receiver<FrameResult> result_receiver,
             std::shared_ptr<const WorkerEnd> end = std::make_shared<WorkerEnd>());

  // Frames handed over with send_frame; the worker owes a result for each.
  std::uint64_t sent() const { return sent_; }
  // The results taken in so far, in arrival order.
  const std::vector<FrameResult>& results() const { return results_; }
  std::uint64_t owed() const { return sent_ > results_.size() ? sent_ - results_.size() : 0; }

  // The stop message: not counted, the worker answers it with nothing.
  bool send_stop();
  // Takes in at most one waiting result, without waiting. Empty and Disconnected take nothing.
  RecvStatus take_result();
  // Takes in one result, waiting for it at most `timeout`.
  RecvStatus wait_result(std::chrono::milliseconds timeout);
  // Why the worker ended, once it has ended with a failure.
  std::optional<Error> failure() const { return end_->error(); }

 private:
  friend Result<void> send_frame(PoseWorker& worker, WorkerFrame frame);

  Sender<WorkerFrame> frames_;
  Receiver<FrameResult> result_receiver_;
  std::shared_ptr<const WorkerEnd> end_;
  std::vector<FrameResult> results_;
  std::uint64_t sent_ = 0;
};

// Hands a frame to the worker (moved, not copied) and counts it: the one way to give a worker a frame.
// Fails when the worker has ended, with the worker's own failure where it had one; the frame is then
// dropped.
Result<void> send_frame(PoseWorker& worker, WorkerFrame frame);

// The pose model of one pool, read once and held once for all its workers; each worker still builds
// its own session from it.
using PoseModel = std::shared_ptr<onnx::SharedModel>;

// The body of a worker thread: the pool's pose model, its frame queue and its result queue.
// Returns when it takes the stop message or its frame queue is empty and disconnected.
using WorkerBody = std::function<Result<void>(const AppHandlePtr& app, PoseModel model, Receiver<WorkerFrame>& frames,
                                              Sender<FrameResult>& results)>;

// The pose estimation body every worker of the running program uses.
Result<void> run_pose_worker(const AppHandlePtr& app, PoseModel model, Receiver<WorkerFrame>& frames,
                             Sender<FrameResult>& results);

// The number of logical processors this program may run on; nullopt when it cannot be determined.
std::optional<unsigned> available_processors();

// W = max(P - 2, 1); an unknown processor count counts as 1.
std::size_t pose_worker_count(std::optional<unsigned> processors);

// Reads the pose model once and starts W detached worker threads sharing it; returns at once: each
// worker opens its sessions on its own thread.
Result<std::vector<PoseWorker>> spawn_pose_workers(const AppHandlePtr& app, const WorkerBody& body = run_pose_worker);

// A worker thread: runs the body and records a failure in `end` before its queues close.
void pose_worker_main(const AppHandlePtr& app, PoseModel model, Receiver<WorkerFrame> frames,
                      Sender<FrameResult> results, const WorkerBody& body, std::shared_ptr<WorkerEnd> end);

// The first failure a worker of the pool ended with, if any has.
std::optional<Error> pool_failure(const std::vector<PoseWorker>& pool);

Result<void> stop_pose_workers(std::vector<PoseWorker>& pool);

// The "processing-loading" events of one analysis, [done, total], whose fraction never falls and stays
// below 1 until every result is in. While reading, the total is an estimate (the video's frame count
// can be wrong: files joined with cat report the first one's); after the reading the counts are exact.
class AnalysisProgress {
 public:
  explicit AnalysisProgress(AppHandlePtr app) : app_(std::move(app)) {}

  // While reading: `done` results in, `sent` frames handed over, `estimated` samples from the frame
  // count. Once the frames handed over pass the estimate, twice their number is taken as the total. A
  // changed total does not make the fraction fall: each new result takes its share of what was left
  // to do, so with a right estimate the pair is exactly [done, estimate]. Never 100 %.
  Result<void> while_reading(std::uint64_t done, std::uint64_t sent, std::uint64_t estimated);
  // After the reading: the exact [done, expected]; held back while it is below what was shown.
  Result<void> exact(std::uint64_t done, std::uint64_t expected);

 private:
  Result<void> show(std::uint64_t done, std::uint64_t total);
  // d/t at least the last pair shown
  bool not_below_shown(std::uint64_t done, std::uint64_t total) const;

  AppHandlePtr app_;
  double fraction_ = 0;             // the progress while reading, unrounded
  std::uint64_t fraction_done_ = 0;  // the results it counts
  std::uint64_t shown_done_ = 0;
  std::uint64_t shown_total_ = 0;  // 0: nothing shown yet
};

// Polls the workers until `expected` results are in; emits "processing-loading" when app is given.
// Fails when a progress event cannot be emitted, or when every worker that still owes results has ended.
Result<std::vector<FrameResult>> collect_results(std::vector<PoseWorker>& pool, std::uint64_t expected,
                                                 const AppHandlePtr& app);
// The same, after a reading whose progress was shown: the events go on from there without falling.
Result<std::vector<FrameResult>> collect_results(std::vector<PoseWorker>& pool, std::uint64_t expected,
                                                 AnalysisProgress& progress);

std::vector<FrameResult> gather_results(const std::vector<PoseWorker>& pool);

// The reader's side of an upload analysis: hands frames to the pool and takes in results while it
// reads, so the results do not pile up for a collection after the reading, and the page sees progress
// from the first results on. A worker holds a bounded number of frames (counted and in bytes): the
// reader waits for room, taking in results meanwhile, so a long or large video never piles up its
// decoded frames in memory. collect_results then takes in the rest with the exact expected count.
class ReadingCollection {
 public:
  // estimated_total: the results the video should give, from its reported frame count; without it no
  // progress is sent while reading (the collection after the reading still sends its own).
  ReadingCollection(std::vector<PoseWorker>& pool, AppHandlePtr app, std::optional<std::uint64_t> estimated_total);

  // Hands `frame` to pool[index] once that worker has room. Fails when the worker has ended or a
  // progress event cannot be sent.
  Result<void> hand_over(std::size_t index, WorkerFrame frame);

  // Where the progress shown while reading stands; collect_results goes on from it.
  AnalysisProgress& progress() { return progress_; }

 private:
  // The worker whose next result the reader must wait for before it may hand pool[index] a frame of
  // frame_bytes; none when there is room. A frame is held from its hand-over until its result is
  // taken in.
  PoseWorker* holding_up(std::size_t index, std::size_t frame_bytes);
  Result<void> take_in();
  Result<void> report_progress();

  std::vector<PoseWorker>& pool_;
  std::optional<std::uint64_t> estimated_total_;
  AnalysisProgress progress_;
};

}  // namespace ov
