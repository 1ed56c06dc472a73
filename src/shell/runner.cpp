#include "runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "fd.h"

extern char** environ;

namespace ov::shell {

struct ChildLife {
  std::mutex mutex;
  pid_t pid = -1;
  bool reaped = false;
};

namespace {

struct Pipe {
  Fd read;
  Fd write;
};

// Pipe ends never take the numbers 0 to 2: a process started without standard streams would
// otherwise get them there, and the child's dup2 calls would overwrite one end with another.
Result<Fd> above_standard_streams(Fd fd) {
  if (fd.get() > 2) return fd;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return make_error("cannot create a pipe: " + errno_text(errno));
  return Fd(moved);
}

Result<Pipe> make_pipe() {
  std::array<int, 2> ends{};
  // Close-on-exec, so programs started meanwhile by other threads do not inherit our ends.
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) return make_error("cannot create a pipe: " + errno_text(errno));
  Fd read(ends[0]);
  Fd write(ends[1]);
  auto r = above_standard_streams(std::move(read));
  if (!r) return r.error();
  auto w = above_standard_streams(std::move(write));
  if (!w) return w.error();
  return Pipe{std::move(*r), std::move(*w)};
}

// Cuts a byte stream into lines that keep their ending. A "\r" at the end of the bytes seen so far
// waits for the next byte, so that "\r\n" stays one ending.
class LineSplitter {
 public:
  template <typename Emit>
  void feed(std::string_view bytes, Emit&& emit) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const char c = pending_[i];
      if (c == '\n') {
        emit(pending_.substr(start, i + 1 - start));
        start = i + 1;
      } else if (c == '\r') {
        if (i + 1 == pending_.size()) break;
        const std::size_t end = pending_[i + 1] == '\n' ? i + 2 : i + 1;
        emit(pending_.substr(start, end - start));
        start = end;
        i = end - 1;
      }
    }
    pending_.erase(0, start);
  }

  template <typename Emit>
  void finish(Emit&& emit) {
    if (!pending_.empty()) emit(std::move(pending_));
    pending_.clear();
  }

 private:
  std::string pending_;
};

struct Stream {
  Fd fd;
  CommandEvent::Kind kind;
  const char* name;
  LineSplitter lines;
};

// Reads both output streams until each is closed or fails, then reaps the program. Runs on the
// runner's own thread and owns everything it uses.
void supervise(std::shared_ptr<ChildLife> life, Fd out, Fd err, Sender<CommandEvent> events) {
  const pid_t pid = life->pid;
  std::array<Stream, 2> streams{Stream{std::move(out), CommandEvent::Kind::Stdout, "stdout", {}},
                                Stream{std::move(err), CommandEvent::Kind::Stderr, "stderr", {}}};
  auto send_piece = [&](CommandEvent::Kind kind) {
    return [&events, kind](std::string piece) { events.send(CommandEvent{kind, std::move(piece), {}, {}}); };
  };
  std::array<char, 65536> buffer{};
  for (;;) {
    std::array<pollfd, 2> polled{};
    nfds_t count = 0;
    std::array<Stream*, 2> which{};
    for (auto& s : streams) {
      if (s.fd.get() < 0) continue;
      polled[count] = pollfd{s.fd.get(), POLLIN, 0};
      which[count] = &s;
      ++count;
    }
    if (count == 0) break;
    if (::poll(polled.data(), count, -1) < 0) {
      if (errno == EINTR) continue;
      const std::string text = "cannot wait for the program's output: " + errno_text(errno);
      events.send(CommandEvent{CommandEvent::Kind::Error, text, {}, {}});
      for (auto& s : streams) s.fd.reset();
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (polled[i].revents == 0) continue;
      Stream& s = *which[i];
      const ssize_t n = ::read(s.fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        s.lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), send_piece(s.kind));
      } else if (n == 0 || errno != EINTR) {
        if (n < 0) {
          events.send(CommandEvent{CommandEvent::Kind::Error,
                                   std::string("cannot read the program's ") + s.name + ": " + errno_text(errno),
                                   {},
                                   {}});
        }
        s.lines.finish(send_piece(s.kind));
        s.fd.reset();
      }
    }
  }

  // Wait for the end without reaping, then reap under the lock that killer() takes: until then the
  // number still belongs to this program.
  siginfo_t ended_info{};
  int waited_for_end = 0;
  do {
    waited_for_end = ::waitid(P_PID, static_cast<id_t>(pid), &ended_info, WEXITED | WNOWAIT);
  } while (waited_for_end < 0 && errno == EINTR);
  int status = 0;
  pid_t waited = 0;
  {
    std::lock_guard lock(life->mutex);
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    life->reaped = true;
  }
  if (waited < 0) {
    events.send(CommandEvent{CommandEvent::Kind::Error, "cannot wait for the program: " + errno_text(errno), {}, {}});
    return;
  }
  CommandEvent ended{CommandEvent::Kind::Terminated, {}, {}, {}};
  if (WIFEXITED(status)) ended.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  events.send(std::move(ended));
}

class SpawnActions {
 public:
  SpawnActions() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() {
    ::posix_spawnattr_destroy(&attr_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
};

}  // namespace

Result<std::filesystem::path> executable_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("cannot locate the running executable: " + ec.message());
  return exe.parent_path();
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      life_(std::move(other.life_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    pid_ = std::exchange(other.pid_, -1);
    stdin_fd_ = std::exchange(other.stdin_fd_, -1);
    life_ = std::move(other.life_);
  }
  return *this;
}

std::function<void()> Child::killer() const {
  return [life = life_] {
    if (!life) return;
    std::lock_guard lock(life->mutex);
    if (!life->reaped && life->pid > 0) ::kill(-life->pid, SIGKILL);
  };
}

Child::~Child() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
}

Result<Command> Command::sidecar(std::string_view name) {
  auto dir = executable_dir();
  if (!dir) return dir.error();
  return Command(*dir / std::string(name));
}

Command& Command::arg(std::string value) {
  arguments_.push_back(std::move(value));
  return *this;
}

Command& Command::args(std::initializer_list<std::string_view> values) {
  for (auto v : values) arguments_.emplace_back(v);
  return *this;
}

Command& Command::env(std::string key, std::string value) {
  for (auto& kv : environment_) {
    if (kv.first == key) {
      kv.second = std::move(value);
      return *this;
    }
  }
  environment_.emplace_back(std::move(key), std::move(value));
  return *this;
}

Result<Spawned> Command::spawn() const {
  const std::string program = program_.string();
  auto in = make_pipe();
  if (!in) return in.error();
  auto out = make_pipe();
  if (!out) return out.error();
  auto err = make_pipe();
  if (!err) return err.error();

  SpawnActions spawn;
  ::posix_spawn_file_actions_adddup2(spawn.actions(), in->read.get(), STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(spawn.actions(), out->write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(spawn.actions(), err->write.get(), STDERR_FILENO);
  // The program starts with no blocked signals and SIGPIPE at its default, whatever this process
  // chose for itself (ignored dispositions and the mask would otherwise be inherited).
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(spawn.attr(), &none);
  ::posix_spawnattr_setsigdefault(spawn.attr(), &defaults);
  // A process group of its own (its number is the program's): a terminal's Ctrl+C goes to this
  // process alone, and killer() ends the program together with anything it started.
  ::posix_spawnattr_setpgroup(spawn.attr(), 0);
  ::posix_spawnattr_setflags(spawn.attr(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  argv.reserve(arguments_.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments_) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // This process's environment, with the command's own variables in place of any of the same name.
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view key = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(environment_.begin(), environment_.end(),
                                      [&](const auto& kv) { return kv.first == key; });
    if (!replaced) variables.emplace_back(entry);
  }
  for (const auto& [key, value] : environment_) variables.push_back(key + "=" + value);
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, program.c_str(), spawn.actions(), spawn.attr(), argv.data(), envp.data());
  if (failed != 0) return make_error("cannot start " + program + ": " + errno_text(failed));
  // Only the program holds these ends now, so the pipes report their end when it exits.
  in->read.reset();
  out->write.reset();
  err->write.reset();

  auto life = std::make_shared<ChildLife>();
  life->pid = pid;
  auto [sender, receiver] = channel<CommandEvent>();
  try {
    std::thread(supervise, life, std::move(out->read), std::move(err->read), std::move(sender)).detach();
  } catch (const std::system_error& e) {
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return make_error("cannot read the output of " + program + ": " + e.what());
  }
  return Spawned{std::move(receiver), Child(pid, in->write.release(), std::move(life))};
}

}  // namespace ov::shell
