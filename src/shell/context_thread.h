#pragma once
// Creating the application context on a thread of its own with a large stack: the generated
// configuration and asset table are built in one deep function, whatever the platform's default
// stack size. Main thread only.

#include <functional>

#include "context.h"

namespace ov::shell {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "create-context";

// Runs make on a new thread named kContextThreadName with an 8 MiB stack, waits for it and gives
// its context. Panics "unable to create thread with 8MiB stack: ..." when the system refuses the
// thread. When make fails (throws), the thread's panic report and one line saying that the
// generated context panicked are written to stderr and the process ends with 101 at once.
Context create_context_on_thread(std::function<Context()> make);

}  // namespace ov::shell
