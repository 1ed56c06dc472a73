#include "instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

namespace ov::shell {

namespace {

constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.socket";
// How long a later start waits for the holder's answer once connected: it answers from its loop,
// which a busy start-up may keep for a moment.
constexpr auto kAnswerTime = std::chrono::seconds(2);
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// The socket's address, reached through the folder's descriptor: short whatever the folder's own
// path (a socket address holds at most 107 bytes), and the same folder however it was named.
Result<sockaddr_un> socket_address(const Fd& folder) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int length = std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder.get(),
                                   kSocketName);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof address.sun_path) {
    return make_error("the data folder's socket address is too long");
  }
  return address;
}

constexpr std::string_view answer_word(HolderState state) {
  switch (state) {
    case HolderState::Shown:
      return "shown\n";
    case HolderState::Starting:
      return "starting\n";
    case HolderState::Ending:
      return "ending\n";
  }
  return "ending\n";
}

std::optional<HolderState> parse_answer(std::string_view text) {
  for (const HolderState state : {HolderState::Shown, HolderState::Starting, HolderState::Ending}) {
    if (text == answer_word(state)) return state;
  }
  return std::nullopt;
}

// Asks the holder of the folder to show its window. No answer (nobody listens, or the holder stays
// silent) is nullopt.
std::optional<HolderState> knock_on(const Fd& folder) {
  auto address = socket_address(folder);
  if (!address) return std::nullopt;
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::nullopt;
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return std::nullopt;
  timeval limit{.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kAnswerTime).count(), .tv_usec = 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::array<char, 32> answer{};
  std::size_t got = 0;
  while (got < answer.size()) {
    const ssize_t n = ::recv(socket.get(), answer.data() + got, answer.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (answer[got - 1] == '\n') break;
  }
  return parse_answer(std::string_view(answer.data(), got));
}

// The holder's process id as it wrote it into the lock file, for the message; 0 when unknown.
long holder_pid(const Fd& lock) {
  std::array<char, 24> text{};
  const ssize_t n = ::pread(lock.get(), text.data(), text.size() - 1, 0);
  if (n <= 0) return 0;
  return std::strtol(text.data(), nullptr, 10);
}

void write_pid(const Fd& lock) {
  const std::string text = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock.get(), 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(lock.get(), text.data(), text.size(), 0);
  }
}

// Listens on the folder's socket. The lock is ours, so a socket file there is a dead holder's.
Result<Fd> listen_in(const Fd& folder) {
  auto address = socket_address(folder);
  if (!address) return address.error();
  ::unlinkat(folder.get(), kSocketName, 0);
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return make_error("cannot make a local socket: " + errno_text(errno));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener.get(), 8) != 0) {
    return make_error("cannot listen in the data folder: " + errno_text(errno));
  }
  return listener;
}

std::string holder_text(const Fd& lock) {
  const long pid = holder_pid(lock);
  return pid > 0 ? " (process " + std::to_string(pid) + ")" : "";
}

}  // namespace

InstanceClaim::InstanceClaim(Fd folder, Fd lock, Fd listener, Knock knock, GMainContext* context)
    : folder_(std::move(folder)), lock_(std::move(lock)), listener_(std::move(listener)), knock_(std::move(knock)) {
  if (!listener_) return;
  source_ = g_unix_fd_source_new(listener_.get(), G_IO_IN);
  g_source_set_callback(source_, G_SOURCE_FUNC(on_knock), this, nullptr);
  g_source_attach(source_, context);
}

InstanceClaim::~InstanceClaim() { stop_listening(); }

void InstanceClaim::stop_listening() {
  if (source_ != nullptr) {
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
  if (listener_) {
    listener_.reset();
    ::unlinkat(folder_.get(), kSocketName, 0);
  }
}

gboolean InstanceClaim::on_knock(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<InstanceClaim*>(data);
  for (;;) {
    Fd caller(::accept4(self->listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!caller) break;  // no one else waiting (EAGAIN) or a caller that went away
    const std::string_view answer = answer_word(self->knock_());
    [[maybe_unused]] const ssize_t sent = ::send(caller.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  return G_SOURCE_CONTINUE;
}

Result<ClaimOutcome> claim_data_folder(const std::filesystem::path& data_folder, InstanceClaim::Knock knock,
                                       std::chrono::milliseconds patience, GMainContext* context) {
  if (g_mkdir_with_parents(data_folder.c_str(), 0700) != 0) {
    return make_error("cannot make the data folder " + data_folder.string() + ": " + errno_text(errno));
  }
  Fd folder(::open(data_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return make_error("cannot open the data folder " + data_folder.string() + ": " + errno_text(errno));
  Fd lock(::openat(folder.get(), kLockName, O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return make_error("cannot open the data folder's lock: " + errno_text(errno));

  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Where the folder is and who holds it, for the message; read only once this start ends.
  const auto where = [&] { return data_folder.string() + holder_text(lock); };
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      write_pid(lock);
      auto listener = listen_in(folder);
      if (!listener) {
        // The folder is still ours; later starts wait for it and then say nobody answered.
        std::fprintf(stderr, "%s: a second start cannot reach this window\n", listener.error().message.c_str());
      }
      Fd listening = listener ? std::move(*listener) : Fd();
      return ClaimOutcome(std::make_unique<InstanceClaim>(std::move(folder), std::move(lock), std::move(listening),
                                                          std::move(knock), context));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      return make_error("cannot lock the data folder " + data_folder.string() + ": " + errno_text(errno));
    }
    const std::optional<HolderState> answer = knock_on(folder);
    if (answer == HolderState::Shown) {
      return ClaimOutcome(HandedOver{"is already running with the data in " + where() +
                                         "; its window was brought to the front, and this start ends",
                                     0});
    }
    if (answer == HolderState::Starting) {
      return ClaimOutcome(HandedOver{
          "is already starting with the data in " + where() + "; its window will appear, and this start ends", 0});
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string state = answer == HolderState::Ending ? "is still ending" : "does not answer";
      return ClaimOutcome(HandedOver{"is already running with the data in " + where() + " and " + state + " after " +
                                         std::to_string(patience.count() / 1000) +
                                         " s; this start ends so as not to open the same data twice",
                                     1});
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace ov::shell
