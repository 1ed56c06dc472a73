#pragma once
// The shell's external-binary runner: starts a program with its three standard streams on pipes and
// reports what it does as events on a channel, in the order they happen:
//   Stdout / Stderr  one output piece: as a rule one line, keeping its own ending ("\n", "\r" or "\r\n");
//                    a last piece without an ending is delivered when the stream closes;
//   Error            a read error on one of the streams (that stream is not read further);
//   Terminated       the program ended; its exit code, or the signal that ended it.
// Terminated comes after both output streams were closed; then the channel disconnects.
// The program's streams are read on threads of the runner, never on the caller's thread.
// All functions are safe from any thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel.h"
#include "result.h"

namespace ov::shell {

struct CommandEvent {
  enum class Kind { Stdout, Stderr, Error, Terminated };
  Kind kind = Kind::Stdout;
  std::string data;           // Stdout, Stderr: the piece's bytes; Error: the error's text
  std::optional<int> code;    // Terminated: the exit code, absent when a signal ended the program
  std::optional<int> signal;  // Terminated: the signal that ended the program, if one did
};

// The folder that holds the running executable.
Result<std::filesystem::path> executable_dir();

// How far a started program's life has gone: it can be ended only until the runner has reaped it, so a
// signal never reaches a process that took over its number.
struct ChildLife;

// A started program, in a process group of its own (so a terminal's Ctrl+C reaches only this program,
// which decides when its children end). Holds the write end of the program's standard input: the
// program sees the end of its input only when this handle is dropped, so callers keep it for as long
// as the program runs.
class Child {
 public:
  Child(int pid, int stdin_fd, std::shared_ptr<ChildLife> life)
      : pid_(pid), stdin_fd_(stdin_fd), life_(std::move(life)) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  int pid() const { return pid_; }

  // Ends the program and everything it started (its process group) with SIGKILL, unless it has
  // already ended and been reaped. The callable may outlive this handle. Safe from any thread.
  std::function<void()> killer() const;

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::shared_ptr<ChildLife> life_;
};

struct Spawned {
  Receiver<CommandEvent> events;
  Child child;
};

class Command {
 public:
  explicit Command(std::filesystem::path program) : program_(std::move(program)) {}

  // The program file of that name beside the running executable (external binaries ship there).
  static Result<Command> sidecar(std::string_view name);

  Command& arg(std::string value);
  Command& args(std::initializer_list<std::string_view> values);
  // Sets a variable in the program's environment, which is otherwise this process's own.
  Command& env(std::string key, std::string value);

  const std::filesystem::path& program() const { return program_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

  // Starts the program. Fails when the program cannot be started
  // (missing file, no permission, no pipes or threads left); the error says which and why.
  Result<Spawned> spawn() const;

 private:
  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  std::vector<std::pair<std::string, std::string>> environment_;
};

}  // namespace ov::shell
