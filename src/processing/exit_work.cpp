#include "exit_work.h"

#include <condition_variable>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "last_handler.h"

namespace ov {

struct ExitWork::State {
  std::mutex mutex;
  std::list<std::shared_ptr<Entry::Slot>> slots;
  bool ending = false;
};

struct ExitWork::Entry::Slot {
  std::weak_ptr<ExitWork::State> owner;
  Finish finish;
};

ExitWork::ExitWork() : state_(std::make_shared<State>()) {}

ExitWork::Entry& ExitWork::Entry::operator=(Entry&& other) noexcept {
  if (this != &other) {
    reset();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

ExitWork::Entry::~Entry() { reset(); }

void ExitWork::Entry::reset() {
  if (!slot_) return;
  if (auto owner = slot_->owner.lock()) {
    std::lock_guard lock(owner->mutex);
    owner->slots.remove(slot_);
  }
  slot_.reset();
}

std::optional<ExitWork::Entry> ExitWork::add(Finish finish) {
  auto slot = std::make_shared<Entry::Slot>(Entry::Slot{state_, std::move(finish)});
  std::lock_guard lock(state_->mutex);
  if (state_->ending) return std::nullopt;
  state_->slots.push_back(slot);
  return Entry(std::move(slot));
}

void ExitWork::finish_all(Clock::time_point deadline) {
  std::vector<std::shared_ptr<Entry::Slot>> slots;
  {
    std::lock_guard lock(state_->mutex);
    state_->ending = true;
    slots.assign(state_->slots.begin(), state_->slots.end());
  }
  if (slots.empty()) return;

  // Each finisher on its own thread, so that one that hangs (a camera stuck in a read) neither holds
  // up the others nor the end of the program: threads still running at the deadline are left behind.
  struct Countdown {
    std::mutex mutex;
    std::condition_variable zero;
    std::size_t left = 0;
  };
  auto countdown = std::make_shared<Countdown>();
  countdown->left = slots.size();
  auto one_done = [countdown] {
    std::lock_guard lock(countdown->mutex);
    if (--countdown->left == 0) countdown->zero.notify_all();
  };
  // A finisher that fails, by an exception of any type, ends neither the program nor the others.
  const auto finish = [deadline](const std::shared_ptr<Entry::Slot>& slot) {
    run_to_the_end(
        "finishing work before the end: ", [&] { slot->finish(deadline); },
        [](const Error& error) { std::fprintf(stderr, "%s\n", error.message.c_str()); });
  };
  for (auto& slot : slots) {
    try {
      std::thread([slot, finish, one_done] {
        finish(slot);
        one_done();
      }).detach();
    } catch (const std::system_error&) {
      // No thread left: finish it here, the deadline still bounds the others' wait.
      finish(slot);
      one_done();
    }
  }
  std::unique_lock lock(countdown->mutex);
  countdown->zero.wait_until(lock, deadline, [&] { return countdown->left == 0; });
}

std::unique_lock<std::mutex> lock_until(std::mutex& mutex, ExitWork::Clock::time_point deadline) {
  // Polled rather than a timed mutex: its timed lock is invisible to the thread sanitizer, and a
  // millisecond's delay means nothing at the end of the program.
  std::unique_lock lock(mutex, std::try_to_lock);
  while (!lock.owns_lock() && ExitWork::Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.try_lock();
  }
  return lock;
}

}  // namespace ov
