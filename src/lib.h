#pragma once
// The program: start-up of the shell (run_app) and the command dispatcher; the state and handler of
// the "capture" scheme are in capture_scheme.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture_scheme.h"
#include "context.h"
#include "disks.h"
#include "shell.h"

namespace ov {

// The invoke handler: "process_video", "get_disk_space", "is_long_video", "generate_pdf". Returns
// whether it knew the name. Called on the GUI thread.
bool dispatch_command(shell::Invoke invoke);

// How "get_disk_space" learns the space of one disk: the available bytes, or none when unreadable.
using DiskSpaceReader = std::function<std::optional<std::uint64_t>(const std::string& mount_point)>;

// Whether the disk mounted at `mount` holds `path`: the mount point is a leading part of the path that
// ends where a path component ends ("/home" holds "/home/ann" but not "/homework"); the empty text holds
// nothing.
bool mount_holds(std::string_view mount, std::string_view path);

// "get_disk_space": the available bytes of the disk with the deepest mount point that holds path_text,
// or 0. Only a disk that holds the path is asked for its space (asking every disk would let one hung
// network mount freeze the window); one whose space cannot be read gives way to the next deepest.
std::uint64_t available_space_for(const std::vector<std::string>& mount_points, const std::string& path_text,
                                  const DiskSpaceReader& space_of = shell::available_bytes);

// The canonical absolute form of path as text; the empty text when it cannot be resolved or is not
// valid UTF-8.
std::string canonical_path_text(const std::string& path);

// The start-up steps before the context: the capture state, the "capture" scheme, the four plugins
// (OS information, file system, dialogs, child processes, in this order) and the invoke handler.
shell::Builder make_app_builder();

// Start-up: registers the scheme, the plugins and the dispatcher, builds the context on its own
// thread, builds the shell and runs its event loop. Does not return: the process ends with the loop,
// or with 101 and a message on stderr when start-up fails.
[[noreturn]] void run_app();

// run_app with another context maker (tests start the program with a context that fails).
[[noreturn]] void run_app_with(std::function<shell::Context()> make_context);

}  // namespace ov
