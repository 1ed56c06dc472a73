#pragma once
// The pool of pose workers of one analysis, the messages between reader, workers and collector, and
// the collection of their results in frame order.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// The pool's handle on one worker. Its frame sender is reachable only through send_frame (and the stop
// message), so every frame handed over is counted: the collector knows which workers still owe results.
class PoseWorker {
 public:
  PoseWorker(Sender<WorkerFrame> frames, Receiver<FrameResult> result_receiver);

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

 private:
  friend Result<void> send_frame(PoseWorker& worker, WorkerFrame frame);

  Sender<WorkerFrame> frames_;
  Receiver<FrameResult> result_receiver_;
  std::vector<FrameResult> results_;
  std::uint64_t sent_ = 0;
};

// Hands a frame to the worker (moved, not copied) and counts it: the one way to give a worker a frame.
// Fails when the worker has ended; the frame is then dropped.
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

void pose_worker_main(const AppHandlePtr& app, PoseModel model, Receiver<WorkerFrame> frames,
                      Sender<FrameResult> results, const WorkerBody& body);

Result<void> stop_pose_workers(std::vector<PoseWorker>& pool);

// Polls the workers until `expected` results are in; emits "processing-loading" when app is given.
// Fails when a progress event cannot be emitted, or when every worker that still owes results has ended.
Result<std::vector<FrameResult>> collect_results(std::vector<PoseWorker>& pool, std::uint64_t expected,
                                                 const AppHandlePtr& app);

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

 private:
  // The worker whose next result the reader must wait for before it may hand pool[index] a frame of
  // frame_bytes; none when there is room. A frame is held from its hand-over until its result is
  // taken in.
  PoseWorker* holding_up(std::size_t index, std::size_t frame_bytes);
  Result<void> take_in();
  Result<void> report_progress();

  std::vector<PoseWorker>& pool_;
  AppHandlePtr app_;
  std::optional<std::uint64_t> estimated_total_;
  std::uint64_t reported_ = 0;
};

}  // namespace ov
