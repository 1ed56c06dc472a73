#pragma once
// The program's start routine and its panics: an unrecoverable failure is thrown as a Panic, reported
// on the error stream as "thread '<name>' panicked at <file>:<line>:<column>:" plus the message, and
// turns into exit code 101. Also keeps the process's arguments for the shell.

#include <signal.h>

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ov::shell {

inline constexpr int kPanicExitCode = 101;

class Panic : public std::runtime_error {
 public:
  Panic(std::string message, std::source_location where) : std::runtime_error(std::move(message)), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

// Unwinds the calling thread with a Panic. Only where no C frames (GTK callbacks) lie between here
// and the start routine; inside callbacks use abort_with_panic().
[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

// Writes the panic report for the calling thread and ends the process with 101 at once, without
// unwinding or clean-up.
[[noreturn]] void abort_with_panic(std::string_view message,
                                   std::source_location where = std::source_location::current());

// Writes "thread '<thread>' panicked at <file>:<line>:<column>:\n<message>\n" to stderr.
void report_panic(std::string_view thread, std::string_view message, const std::source_location& where);

// The start routine: records argc/argv, holds the end signals (below), runs entry under a panic guard
// and answers the exit code: 0 when entry returns, 101 when it panics (the report has been written by
// then).
int start(void (*entry)(), int argc, char** argv);

// SIGTERM, SIGINT and SIGHUP: the signals that end the program the way a close of the window does.
// The start routine blocks them on the main thread before it starts any thread or child process, so
// the threads it starts and every process the web view starts inherit the blocked mask; the shell
// takes them on its loop.
inline constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
sigset_t end_signals();

// The arguments the start routine was given (empty before it ran).
const std::vector<std::string>& process_args();

// The calling thread's name as the system knows it ("main" for the main thread).
std::string current_thread_name();

// Ends the process with code after flushing the standard streams. No destructors or exit handlers
// run: threads of the analysis may still be working, and nothing of theirs must be torn down under
// them.
[[noreturn]] void exit_process(int code);

}  // namespace ov::shell
