#include "exit_work.h"

#include <condition_variable>
#include <cstdio>
#include <string>
#include <string_view>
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
  std::string piece;  // under the owner's mutex: the work may describe itself anew while it is finished
  Finish finish;
};

namespace {

// The piece as its work last described it; empty where the memory is exhausted.
template <typename State, typename Slot>
std::string piece_of(State& state, const Slot& slot) noexcept {
  try {
    std::lock_guard lock(state.mutex);
    return slot.piece;
  } catch (...) {
    return {};
  }
}

// Begins the report of a finisher that failed; empty where the memory is exhausted.
std::string failure_prefix(const std::string& piece) noexcept {
  try {
    return piece.empty() ? std::string() : "finishing " + piece + " before the end failed: ";
  } catch (...) {
    return {};
  }
}

}  // namespace

ExitWork::ExitWork() : state_(std::make_shared<State>()) {}

ExitWork::Entry& ExitWork::Entry::operator=(Entry&& other) noexcept {
  if (this != &other) {
    reset();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

ExitWork::Entry::~Entry() { reset(); }

void ExitWork::Entry::describe(std::string piece) {
  if (!slot_) return;
  if (auto owner = slot_->owner.lock()) {
    std::lock_guard lock(owner->mutex);
    slot_->piece = std::move(piece);
  }
}

void ExitWork::Entry::reset() {
  if (!slot_) return;
  if (auto owner = slot_->owner.lock()) {
    std::lock_guard lock(owner->mutex);
    owner->slots.remove(slot_);
  }
  slot_.reset();
}

std::optional<ExitWork::Entry> ExitWork::add(std::string piece, Finish finish) {
  auto slot = std::make_shared<Entry::Slot>(Entry::Slot{state_, std::move(piece), std::move(finish)});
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
  // up the others nor the end of the program: threads still running at the deadline are left behind,
  // and what they share lives as long as the last of them.
  enum class Outcome { kRunning, kFinished, kCut, kFailed };
  struct Progress {
    std::mutex mutex;
    std::condition_variable all_returned;
    std::size_t running = 0;
    std::vector<Outcome> outcomes;  // in the slots' order
  };
  auto progress = std::make_shared<Progress>();
  progress->running = slots.size();
  progress->outcomes.assign(slots.size(), Outcome::kRunning);
  // A finisher that fails, by an exception of any type, ends neither the program nor the others: its
  // failure is reported with the piece it was finishing.
  const auto finish = [deadline, progress, state = state_](const std::shared_ptr<Entry::Slot>& slot,
                                                           std::size_t index) {
    Outcome outcome = Outcome::kFailed;
    const std::string prefix = failure_prefix(piece_of(*state, *slot));
    run_to_the_end(
        prefix.empty() ? std::string_view("finishing work before the end failed: ") : std::string_view(prefix),
        [&] { outcome = slot->finish(deadline) ? Outcome::kFinished : Outcome::kCut; },
        [](const Error& error) { std::fprintf(stderr, "%s\n", error.message.c_str()); });
    std::lock_guard lock(progress->mutex);
    progress->outcomes[index] = outcome;
    if (--progress->running == 0) progress->all_returned.notify_all();
  };
  for (std::size_t index = 0; index < slots.size(); ++index) {
    try {
      std::thread(finish, slots[index], index).detach();
    } catch (const std::system_error&) {
      // No thread left: finish it here, the deadline still bounds the others' wait.
      finish(slots[index], index);
    }
  }
  std::unique_lock lock(progress->mutex);
  progress->all_returned.wait_until(lock, deadline, [&] { return progress->running == 0; });
  std::lock_guard described(state_->mutex);  // the pieces as their work last described them
  for (std::size_t index = 0; index < slots.size(); ++index) {
    const Outcome outcome = progress->outcomes[index];
    if (outcome == Outcome::kRunning || outcome == Outcome::kCut) {
      std::fprintf(stderr, "the end of the program cut off %s\n", slots[index]->piece.c_str());
    }
  }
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
