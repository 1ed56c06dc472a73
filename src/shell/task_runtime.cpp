/*
 * Runs a fixed pool of workers over one mutex-guarded queue: spawn appends a task and wakes one
 * worker, each worker takes tasks from the front, and the destructor sets stopping_, wakes every
 * worker and joins them, so the queue is drained before they return.
 */
#include "task_runtime.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace ov::shell {

TaskRuntime::TaskRuntime(std::size_t threads) {
  // hardware_concurrency may report 0, hence the floor of one worker.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    workers_.emplace_back([this] {
      pthread_setname_np(pthread_self(), "ov-task-worker");
      work();
    });
  }
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskRuntime::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue here means stopping_ is set, since the wait returns only on one of the two.
      if (queue_.empty()) return;  // stopping, and nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "task failed\n");
    }
  }
}

TaskRuntime& async_runtime() {
  static auto* runtime = new TaskRuntime();  // deliberately never destroyed
  return *runtime;
}

}  // namespace ov::shell
