#pragma once
// The one way onto the GUI thread. Everything that touches GTK or the web view from elsewhere goes
// through dispatch(); it is the only function of the shell that hops threads.

#include <functional>

namespace ov::shell {

// Runs task on the thread that runs the GTK event loop (the process's default GLib main context).
// Safe from any thread. Called on that thread while it owns the context, the task runs at once;
// from other threads, tasks run in the order they were dispatched.
void dispatch(std::function<void()> task);

}  // namespace ov::shell
