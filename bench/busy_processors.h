#pragma once
// Processes that keep processors busy while the benchmarks measure: the load of a user's other
// programs.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace ov::bench {

// `count` processes spinning on a processor each while it lives. They end with the benchmark also
// when it is killed (no destructor runs then): the kernel sends them SIGKILL when the thread that
// started them ends, so make them on the benchmark's main thread.
class BusyProcessors {
 public:
  explicit BusyProcessors(int count) {
    const pid_t parent = getpid();
    for (int k = 0; k < count; ++k) {
      const pid_t spinner = fork();
      if (spinner == 0) {
        // If the benchmark ended before the request was made, no signal will come (this process has
        // another parent by then): end now.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(0);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (spinner > 0) spinners_.push_back(spinner);
    }
  }
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;
  ~BusyProcessors() {
    for (const pid_t spinner : spinners_) kill(spinner, SIGKILL);
    for (const pid_t spinner : spinners_) waitpid(spinner, nullptr, 0);
  }

 private:
  std::vector<pid_t> spinners_;
};

}  // namespace ov::bench
