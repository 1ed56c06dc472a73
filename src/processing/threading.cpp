#include "threading.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "last_handler.h"
#include "presentation.h"

namespace ov {
namespace {

constexpr auto kCollectPause = std::chrono::milliseconds(10);

// How the failure of a worker that ended by an exception begins.
constexpr std::string_view kWorkerFailed = "a pose worker failed: ";

// While reading, a worker holds at most the frame it analyses and four waiting ones.
constexpr std::size_t kFramesPerWorker = 5;
// ...and the pool no more decoded bytes than three 1080p frames per worker, which keeps every worker
// busy at 1080p; a 4K frame is four times larger, and five of them per worker would take 750 MB on
// top of the decoder's own frames.
constexpr std::size_t kFrameBytesPerWorker = 3 * 1920 * 1080 * 3;

std::size_t held_results(const std::vector<PoseWorker>& pool) {
  std::size_t total = 0;
  for (const auto& worker : pool) total += worker.results().size();
  return total;
}

// A disconnected worker with nothing recorded ended without a failure of its own (the stop message).
Error worker_gone(const PoseWorker& worker, std::string what) {
  if (auto failure = worker.failure()) return *failure;
  return make_error(std::move(what));
}

}  // namespace

std::optional<unsigned> available_processors() {
#ifdef __linux__
  // hardware_concurrency() counts every online processor of the machine, also those a taskset or a
  // container's cpuset keeps this program off; the affinity mask holds the ones it may use.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    if (const int count = CPU_COUNT(&allowed); count > 0) return static_cast<unsigned>(count);
  }
#endif
  // No mask (another system, or more processors than a cpu_set_t holds): the online count.
  const unsigned reported = std::thread::hardware_concurrency();
  return reported == 0 ? std::nullopt : std::optional<unsigned>(reported);
}

std::size_t pose_worker_count(std::optional<unsigned> processors) {
  const unsigned p = processors.value_or(1);
  return p > 3 ? p - 2 : 1;
}

Error model_failure(const std::string& file_name, const Error& cause) {
  const std::string loading = "the model \"" + file_name + "\" cannot be loaded: ";
  if (!cause.out_of_memory) return make_error(loading + cause.message, error_code::kModelsMissing);
  // The file may be whole: reinstalling would not help. The fixed words say what happened, the
  // cause's own text follows as the detail.
  Error error = cause;
  error.message = loading + std::string(kOutOfMemory) + " (" + cause.message + ")";
  return error;
}

Result<std::vector<std::uint8_t>> read_model(const AppHandle& app, const std::string& file_name) {
  auto dir = app.resource_dir();
  if (!dir) return model_failure(file_name, make_error("cannot resolve the resource directory: " + dir.error().message));
  auto read = app.read_file(*dir / "models" / file_name);
  if (!read) return model_failure(file_name, read.error());
  return read;
}

void WorkerEnd::record(Error error) {
  std::lock_guard lock(mutex_);
  if (!error_ && !out_of_memory_) error_ = std::move(error);
}

void WorkerEnd::record_unreported() noexcept {
  std::lock_guard lock(mutex_);
  if (!error_) out_of_memory_ = true;
}

std::optional<Error> WorkerEnd::error() const {
  std::lock_guard lock(mutex_);
  if (out_of_memory_) return make_error(std::string(kWorkerFailed) + std::string(kOutOfMemory));
  return error_;
}

PoseWorker::PoseWorker(Sender<WorkerFrame> frames, Receiver<FrameResult> result_receiver,
                       std::shared_ptr<const WorkerEnd> end)
    : frames_(std::move(frames)), result_receiver_(std::move(result_receiver)), end_(std::move(end)) {}

bool PoseWorker::send_stop() {
  WorkerFrame stop{cv::Mat(), -1};
  return frames_.send(stop);
}

RecvStatus PoseWorker::take_result() {
  std::optional<FrameResult> result;
  const auto status = result_receiver_.try_recv(result);
  if (status == RecvStatus::Value) results_.push_back(std::move(*result));
  return status;
}

RecvStatus PoseWorker::wait_result(std::chrono::milliseconds timeout) {
  std::optional<FrameResult> result;
  const auto status = result_receiver_.recv_for(result, timeout);
  if (status == RecvStatus::Value) results_.push_back(std::move(*result));
  return status;
}

Result<void> send_frame(PoseWorker& worker, WorkerFrame frame) {
  const auto number = frame.frame_number;
  if (!worker.frames_.send(frame)) {
    return worker_gone(worker, "frame " + std::to_string(number) + " cannot be handed to its pose worker: the worker has ended");
  }
  ++worker.sent_;
  return {};
}

void pose_worker_main(const AppHandlePtr& app, PoseModel model, Receiver<WorkerFrame> frames,
                      Sender<FrameResult> results, const WorkerBody& body, std::shared_ptr<WorkerEnd> end) {
  // A failure stays with this thread, even one that arrives as an exception (out of memory).
  const auto record = [&end](const Error& error) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    end->record(error);
  };
  const bool reported = run_to_the_end(
      kWorkerFailed,
      [&] {
        auto outcome = body(app, std::move(model), frames, results);
        if (!outcome) {
          std::fprintf(stderr, "pose worker: %s\n", outcome.error().message.c_str());
          end->record(outcome.error());
        }
      },
      record);
  if (!reported) end->record_unreported();
  // The queue ends, the sessions and this worker's share of the model go away with this frame.
}

std::optional<Error> pool_failure(const std::vector<PoseWorker>& pool) {
  for (const auto& worker : pool) {
    if (auto failure = worker.failure()) return failure;
  }
  return std::nullopt;
}

Result<std::vector<PoseWorker>> spawn_pose_workers(const AppHandlePtr& app, const WorkerBody& body) {
  const std::size_t count = pose_worker_count(available_processors());

  // One read on this thread, so a missing model still fails the spawn. The workers share what was
  // read: the first to open its session prepares the model once for all of them, and it goes away
  // with the last worker's sessions.
  auto read = read_model(*app, kPoseModelFile);
  if (!read) return read.error();
  auto model = std::make_shared<onnx::SharedModel>(std::move(*read));

  std::vector<PoseWorker> pool;
  pool.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    auto [frame_sender, frame_receiver] = channel<WorkerFrame>();
    auto [result_sender, result_receiver] = channel<FrameResult>();
    auto end = std::make_shared<WorkerEnd>();
    try {
      std::thread(pose_worker_main, app, model, std::move(frame_receiver), std::move(result_sender), body, end).detach();
    } catch (const std::system_error& e) {
      return make_error(std::string("cannot start a pose worker: ") + e.what());
    }
    pool.emplace_back(std::move(frame_sender), std::move(result_receiver), std::move(end));
  }
  return pool;
}

Result<void> stop_pose_workers(std::vector<PoseWorker>& pool) {
  for (std::size_t k = 0; k < pool.size(); ++k) {
    if (!pool[k].send_stop()) {
      return make_error("the stop message cannot be handed to pose worker " + std::to_string(k));
    }
  }
  return {};
}

std::vector<FrameResult> gather_results(const std::vector<PoseWorker>& pool) {
  std::vector<FrameResult> all;
  all.reserve(held_results(pool));
  for (const auto& worker : pool) all.insert(all.end(), worker.results().begin(), worker.results().end());
  return all;
}

Result<void> AnalysisProgress::show(std::uint64_t done, std::uint64_t total) {
  shown_done_ = done;
  shown_total_ = total;
  return app_->emit(kLoadingEvent, loading_payload(done, total));
}

bool AnalysisProgress::not_below_shown(std::uint64_t done, std::uint64_t total) const {
  return shown_total_ == 0 || static_cast<u128>(done) * shown_total_ >= static_cast<u128>(shown_done_) * total;
}

Result<void> AnalysisProgress::while_reading(std::uint64_t done, std::uint64_t sent, std::uint64_t estimated) {
  if (!app_ || done <= fraction_done_) return {};
  // Once more frames were handed over than the estimate holds, it is wrong by an unknown amount: as
  // much again as handed over so far is taken to be still to come.
  const std::uint64_t total = std::max({estimated, sent > estimated ? 2 * sent : 0, done + 1});
  // The fraction so far, plus the new results' share of what was left: (1 - f) * new / (total - before).
  fraction_ += (1.0 - fraction_) * static_cast<double>(done - fraction_done_) /
               static_cast<double>(total - fraction_done_);
  fraction_done_ = done;
  // As a pair [done, t]: t = done / fraction, at least done + 1, and never so large that the shown
  // fraction falls (the pair's rounding is not carried on, so it does not creep upwards).
  std::uint64_t t = fraction_ > 0 ? static_cast<std::uint64_t>(static_cast<double>(done) / fraction_ + 1e-9) : total;
  if (shown_done_ > 0) {
    // The largest t with done / t >= shown_done / shown_total.
    const u128 highest = static_cast<u128>(done) * shown_total_ / shown_done_;
    if (highest < t) t = static_cast<std::uint64_t>(highest);
  }
  return show(done, std::max(t, done + 1));
}

Result<void> AnalysisProgress::exact(std::uint64_t done, std::uint64_t expected) {
  if (!app_ || !not_below_shown(done, expected)) return {};
  return show(done, expected);
}

Result<std::vector<FrameResult>> collect_results(std::vector<PoseWorker>& pool, std::uint64_t expected,
                                                 const AppHandlePtr& app) {
  AnalysisProgress progress(app);
  return collect_results(pool, expected, progress);
}

Result<std::vector<FrameResult>> collect_results(std::vector<PoseWorker>& pool, std::uint64_t expected,
                                                 AnalysisProgress& progress) {
  std::uint64_t done = held_results(pool);
  while (done < expected) {
    // One pass: at most one result from each worker, without waiting.
    bool owing_worker_alive = false;
    for (auto& worker : pool) {
      const auto status = worker.take_result();
      if (worker.owed() > 0 && status != RecvStatus::Disconnected) owing_worker_alive = true;
    }
    done = held_results(pool);
    if (done % 4 == 0) {
      auto emitted = progress.exact(done, expected);
      if (!emitted) return emitted.error();
    }
    std::this_thread::sleep_for(kCollectPause);
    // A worker that ended with frames still owed never sends them: stop once no owing worker lives.
    if (done < expected && !owing_worker_alive) {
      if (auto failure = pool_failure(pool)) return *failure;
      return make_error("pose workers ended with " + std::to_string(expected - done) + " of " +
                        std::to_string(expected) + " results missing");
    }
  }

  auto results = gather_results(pool);
  std::stable_sort(results.begin(), results.end(),
                   [](const FrameResult& a, const FrameResult& b) { return a.frame_number < b.frame_number; });
  return results;
}

ReadingCollection::ReadingCollection(std::vector<PoseWorker>& pool, AppHandlePtr app,
                                     std::optional<std::uint64_t> estimated_total)
    : pool_(pool), estimated_total_(estimated_total), progress_(std::move(app)) {}

Result<void> ReadingCollection::hand_over(std::size_t index, WorkerFrame frame) {
  const std::size_t bytes = frame.image.total() * frame.image.elemSize();
  if (auto taken = take_in(); !taken) return taken;
  while (PoseWorker* full = holding_up(index, bytes)) {
    // Woken by that worker's next result; the pause only bounds how long the others wait to be taken in.
    if (full->wait_result(kCollectPause) == RecvStatus::Disconnected) {
      if (full == &pool_[index]) break;  // the send below fails with the usual report
      return worker_gone(*full, "a pose worker has ended with " + std::to_string(full->owed()) + " frames unanswered");
    }
    if (auto taken = take_in(); !taken) return taken;
  }
  return send_frame(pool_[index], std::move(frame));
}

PoseWorker* ReadingCollection::holding_up(std::size_t index, std::size_t frame_bytes) {
  if (pool_[index].owed() >= kFramesPerWorker) return &pool_[index];
  std::uint64_t owed = 0;
  for (const auto& worker : pool_) owed += worker.owed();
  if (owed == 0 || (owed + 1) * frame_bytes <= kFrameBytesPerWorker * pool_.size()) return nullptr;
  // The worker with the oldest frame: frames go round, so it has taken in the fewest results.
  PoseWorker* oldest = nullptr;
  for (auto& worker : pool_) {
    if (worker.owed() > 0 && (!oldest || worker.results().size() < oldest->results().size())) oldest = &worker;
  }
  return oldest;
}

Result<void> ReadingCollection::take_in() {
  for (auto& worker : pool_) {
    while (worker.take_result() == RecvStatus::Value) {
    }
  }
  return report_progress();
}

Result<void> ReadingCollection::report_progress() {
  const std::uint64_t done = held_results(pool_);
  if (!estimated_total_) return {};
  std::uint64_t sent = 0;
  for (const auto& worker : pool_) sent += worker.sent();
  return progress_.while_reading(done, sent, *estimated_total_);
}

}  // namespace ov
