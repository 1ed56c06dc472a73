#pragma once
// Waiting in tests for what another thread or process does.

#include <chrono>
#include <functional>
#include <thread>

namespace ov::testing {

// Polls `done` every 5 ms until it holds or `limit` has passed; answers whether it held.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace ov::testing
