/*
 * Records what a shell::Resolver is called with: the outcome, the calling thread and a count of
 * calls, kept in a State that the resolver's lambda shares through a shared_ptr. The accessors
 * lock the same mutex, and wait() blocks on the condition variable until an outcome is present.
 */
#pragma once
// A resolver for tests: keeps the outcome of the call and lets a test wait for it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "invoke.h"

namespace ov::testing {

class RecordingResolver {
 public:
  RecordingResolver()
      : state_(std::make_shared<State>()),
        resolver_([state = state_](shell::Outcome outcome) {
          std::lock_guard lock(state->mutex);
          state->outcome = std::move(outcome);
          state->thread = std::this_thread::get_id();
          // A second call overwrites the outcome, so only this count shows that the resolver was
          // called more than once.
          state->answers += 1;
          state->changed.notify_all();
        }) {}

  const shell::Resolver& resolver() const { return resolver_; }

  std::optional<shell::Outcome> outcome() const {
    std::lock_guard lock(state_->mutex);
    return state_->outcome;
  }
  int answers() const {
    std::lock_guard lock(state_->mutex);
    return state_->answers;
  }
  std::thread::id answering_thread() const {
    std::lock_guard lock(state_->mutex);
    return state_->thread;
  }
  std::optional<shell::Outcome> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    std::unique_lock lock(state_->mutex);
    // On timeout the current outcome is returned, empty if none came; once one is set, later waits
    // return at once.
    state_->changed.wait_for(lock, limit, [&] { return state_->outcome.has_value(); });
    return state_->outcome;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::optional<shell::Outcome> outcome;
    std::thread::id thread;
    int answers = 0;
  };
  std::shared_ptr<State> state_;
  shell::Resolver resolver_;
};

}  // namespace ov::testing
