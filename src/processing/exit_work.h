#pragma once
// Work in progress that must be finished before the program ends, however it ends (the window closed,
// SIGTERM, SIGINT): a recording whose file still needs its index, a converter run whose document
// folder holds the user's reflections. Whoever starts such work adds a finisher and keeps the entry
// for as long as the work runs; the shell's way out runs the finishers, bounded in time, and then
// ends the process. Work the limit cuts off is named on stderr, so that a recording that does not play
// has a reason someone can read. Safe from any thread.

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ov {

class ExitWork {
 public:
  using Clock = std::chrono::steady_clock;
  // Finishes one piece of work; should return by the deadline, and must not rely on the GUI thread.
  // Answers whether the piece is finished: false where the deadline came first (a lock it never got).
  using Finish = std::function<bool(Clock::time_point deadline)>;

  // Removes its finisher when dropped (the work ended by itself).
  class Entry {
   public:
    Entry() = default;
    Entry(Entry&& other) noexcept = default;
    Entry& operator=(Entry&& other) noexcept;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

    // Says anew what the piece is and what a cut would leave, where that changes while the work runs
    // (a file the work has made since it was added). Takes effect for a cut from then on.
    void describe(std::string piece);

   private:
    friend class ExitWork;
    struct Slot;
    explicit Entry(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    void reset();
    std::shared_ptr<Slot> slot_;
  };

  ExitWork();

  // Adds a finisher for `piece`, the work as a user would name it and what is lost where it is cut
  // off ("the recording \"/home/me/OV-1.mp4\", which may not play"); none once finish_all has begun:
  // the program is ending, so the caller must not start work that would need finishing.
  std::optional<Entry> add(std::string piece, Finish finish);

  // Runs every finisher added so far, all at once, each on a thread of its own, and waits until they
  // have returned or the deadline has passed, whichever comes first. Every piece not finished then is
  // named on stderr as cut off. Later calls to add() fail.
  void finish_all(Clock::time_point deadline);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// How long the end of the program waits for its finishing work: a limit a slow, busy laptop meets. A
// recorder's release flushes the frames its encoder still holds (about 54) and writes the index, which
// takes up to about a second on a busy machine (figures in docs/design.md), and a file cut off there
// does not play at all. The wait ends as soon as the work is done, so an ordinary close is not slowed.
inline constexpr auto kFinishingTime = std::chrono::seconds(10);

// Locks `mutex` if it comes free before the deadline; the lock owns nothing otherwise. For finishers
// whose work holds the same lock now and then (a recorder's write): they wait for it, but not for ever.
std::unique_lock<std::mutex> lock_until(std::mutex& mutex, ExitWork::Clock::time_point deadline);

}  // namespace ov
