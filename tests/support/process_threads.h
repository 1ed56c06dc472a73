#pragma once
// How many threads this process runs now, for the tests and benchmarks that count them.

#include <cstdlib>
#include <fstream>
#include <string>

namespace ov::testing {

// The process's thread count, from /proc/self/status; -1 where it cannot be read.
inline int process_thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  }
  return -1;
}

}  // namespace ov::testing
