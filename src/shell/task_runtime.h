#pragma once
// The asynchronous task runtime: a fixed pool of worker threads that run spawned tasks in the order
// they were spawned. Commands whose work must not hold the GUI thread ("generate_pdf") run here and
// answer the page from the worker through their resolver.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ov::shell {

class TaskRuntime {
 public:
  // threads 0: one per processor.
  explicit TaskRuntime(std::size_t threads = 0);
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  // Runs the tasks still queued, then joins the workers.
  ~TaskRuntime();

  // Queues a task; nobody awaits it. Safe from any thread. An exception that escapes a task is
  // reported on stderr and does not take the worker down.
  void spawn(std::function<void()> task);

  std::size_t thread_count() const { return workers_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The process's runtime, started on first use and never torn down (tasks may still run when the
// window closes and the process ends). Safe from any thread.
TaskRuntime& async_runtime();

}  // namespace ov::shell
