#pragma once
// Path facts the shell hands to the core and the page. Safe from any thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"

namespace ov::shell {

// The application's resource directory: the folder of the running executable.
Result<std::filesystem::path> resource_directory();

// A standard folder of the user: "video", "home", "document", "download", "picture", "desktop",
// "temp". The XDG user-dirs configuration names them; where it names none, the home folder stands in
// (as the xdg-user-dir tool answers).
Result<std::string> resolve_user_directory(std::string_view name);

// The folder of the page's local storage (its settings and library) for an application identity: under
// the user's XDG data folder.
std::filesystem::path data_folder(std::string_view identifier);

}  // namespace ov::shell
