#pragma once
// One running program per data folder. The page's local storage (settings, library) lives in the data
// folder, and two programs on one folder each keep their own copy of it: whatever one of them changes
// is lost to the other, and what ends up on disk depends on who writes last. So a start first claims
// the folder. It takes a lock on "instance.lock" there, which the system releases when the holder ends,
// however it ends, so a crashed program never blocks the next start. The holder listens on the local
// socket "instance.socket" beside it; a later start that finds the lock taken asks the holder, through
// the socket, to bring its window to the front, and ends. A holder that no longer listens is ending
// (its window is closed, its last work is being finished): the later start waits for its lock.
//
// Threads: claim_data_folder() runs on the main thread before the event loop; the holder answers on
// the thread that runs the given main context (the GUI thread).

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "fd.h"
#include "result.h"

namespace ov::shell {

// What the holder answers a later start.
enum class HolderState {
  Shown,     // its window was brought to the front
  Starting,  // its window is not there yet; it appears by itself
  Ending,    // its window is closed: the later start waits for the lock
};

// The folder, held by this process until it ends.
class InstanceClaim {
 public:
  // Asked on the main context's thread when a later start knocks; brings the window to the front.
  using Knock = std::function<HolderState()>;

  InstanceClaim(Fd folder, Fd lock, Fd listener, Knock knock, GMainContext* context);
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;
  ~InstanceClaim();  // stops listening; the lock goes with its descriptor

  // Stops answering later starts, which then wait for the lock: called once the window has closed.
  // The lock stays taken until the process ends.
  void stop_listening();

 private:
  static gboolean on_knock(gint fd, GIOCondition, gpointer self);

  Fd folder_;
  Fd lock_;
  Fd listener_;
  Knock knock_;
  GSource* source_ = nullptr;
};

// Another program holds the folder. `message` says so for stderr, after the program's name ("is
// already running with the data in ..."); `exit_code` is how this start ends: 0 once the holder has
// answered, 1 when it held the folder and never answered.
struct HandedOver {
  std::string message;
  int exit_code = 0;
};

using ClaimOutcome = std::variant<std::unique_ptr<InstanceClaim>, HandedOver>;

// Claims `data_folder` (made with mode 0700 where it is missing) for this process, or hands over to the
// program that holds it. A holder that is ending is waited for, at most `patience`. `context` is the
// main context whose thread runs `knock` (null: the default one). Fails only where the folder or its
// lock file cannot be made or locked at all.
Result<ClaimOutcome> claim_data_folder(const std::filesystem::path& data_folder, InstanceClaim::Knock knock,
                                       std::chrono::milliseconds patience, GMainContext* context = nullptr);

}  // namespace ov::shell
