#pragma once
// channel<T>: a first-in first-out queue with one sending end and one receiving end.
//
// - A send fails (returns false and hands the value back untouched) once the receiving end is gone.
// - A receive reports a value, Empty, or Disconnected; Disconnected only once the queue is empty and
//   the sending end is gone, so nothing sent is ever lost to the receiver.
// - Unbounded by default: a send never waits. With a capacity, a send waits while the queue is full
//   (and fails if the receiver goes away meanwhile); this bounds memory where a reader outruns workers.
// Both ends are move-only; dropping an end disconnects it. Every member is safe from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ov {

enum class RecvStatus { Value, Empty, Disconnected };

namespace detail {
template <typename T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

template <typename T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      disconnect();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { disconnect(); }

  // Sends value. On failure (receiver gone, or no channel) the value is left in `value`.
  bool send(T& value) {
    if (!state_) return false;
    std::unique_lock lock(state_->mutex);
    if (state_->capacity != 0) {
      state_->changed.wait(lock, [&] {
        return !state_->receiver_alive || state_->queue.size() < state_->capacity;
      });
    }
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(value));
    lock.unlock();
    state_->changed.notify_all();
    return true;
  }
  bool send(T&& value) { return send(value); }

  // Sends value on an unbounded queue and then drops the oldest queued values until at most `keep`
  // remain: for a consumer that only wants recent values and may stop asking for a while.
  bool send_keeping_newest(T& value, std::size_t keep) {
    if (!state_) return false;
    std::deque<T> dropped;  // destroyed after the lock is released
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(value));
      while (state_->queue.size() > keep) {
        dropped.push_back(std::move(state_->queue.front()));
        state_->queue.pop_front();
      }
    }
    state_->changed.notify_all();
    return true;
  }

  bool connected() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->receiver_alive;
  }

 private:
  void disconnect() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_alive = false;
    }
    state_->changed.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <typename T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      disconnect();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { disconnect(); }

  // Non-blocking receive.
  RecvStatus try_recv(std::optional<T>& out) {
    if (!state_) return RecvStatus::Disconnected;
    std::unique_lock lock(state_->mutex);
    return take(lock, out);
  }

  // Waits at most `timeout` for a value; Empty when none came in time.
  template <typename Rep, typename Period>
  RecvStatus recv_for(std::optional<T>& out, std::chrono::duration<Rep, Period> timeout) {
    if (!state_) return RecvStatus::Disconnected;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, timeout, [&] { return !state_->queue.empty() || !state_->sender_alive; });
    return take(lock, out);
  }

  // Waits until a value arrives or the sender is gone with the queue empty.
  RecvStatus recv(std::optional<T>& out) {
    if (!state_) return RecvStatus::Disconnected;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return !state_->queue.empty() || !state_->sender_alive; });
    return take(lock, out);
  }

 private:
  RecvStatus take(std::unique_lock<std::mutex>& lock, std::optional<T>& out) {
    if (state_->queue.empty()) {
      return state_->sender_alive ? RecvStatus::Empty : RecvStatus::Disconnected;
    }
    out.emplace(std::move(state_->queue.front()));
    state_->queue.pop_front();
    lock.unlock();
    state_->changed.notify_all();  // wakes a sender waiting on a full bounded queue
    return RecvStatus::Value;
  }

  void disconnect() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
    }
    state_->changed.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// Makes a connected pair of ends. capacity 0 means unbounded.
template <typename T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity = 0) {
  auto state = std::make_shared<detail::ChannelState<T>>();
  state->capacity = capacity;
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ov
