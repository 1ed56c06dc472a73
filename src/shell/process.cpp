#include "process.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>

namespace ov::shell {

namespace {
std::vector<std::string>& args_storage() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

std::string current_thread_name() {
  if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return "main";
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "<unnamed>";
  return name;
}

void report_panic(std::string_view thread, std::string_view message, const std::source_location& where) {
  std::fflush(stdout);
  std::string report = "thread '" + std::string(thread) + "' panicked at " + where.file_name() + ":" +
                       std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n" +
                       std::string(message) + "\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
}

void panic(std::string message, std::source_location where) { throw Panic(std::move(message), where); }

void abort_with_panic(std::string_view message, std::source_location where) {
  report_panic(current_thread_name(), message, where);
  exit_process(kPanicExitCode);
}

void exit_process(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  _exit(code);
}

int start(void (*entry)(), int argc, char** argv) {
  auto& args = args_storage();
  args.assign(argv, argv + (argc > 0 ? argc : 0));
  // Ctrl+C in a terminal, a hang-up and a log-out signal the whole process group, and the web view's
  // processes are in it. They do not catch these signals: with a default disposition they would die
  // at once and lose what the page stored in its last moments. A blocked mask is inherited across
  // fork and exec (GLib's spawning resets the dispositions but not the mask), so they keep the signal
  // pending and end when the program closes them in order.
  const sigset_t signals = end_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    entry();
    return 0;
  } catch (const Panic& p) {
    report_panic(current_thread_name(), p.what(), p.where());
  } catch (const std::exception& e) {
    report_panic(current_thread_name(), e.what(), std::source_location::current());
  } catch (...) {
    report_panic(current_thread_name(), "a non-standard exception", std::source_location::current());
  }
  return kPanicExitCode;
}

const std::vector<std::string>& process_args() { return args_storage(); }

sigset_t end_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kEndSignals) sigaddset(&signals, signal);
  return signals;
}

}  // namespace ov::shell
