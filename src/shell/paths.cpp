/*
 * Answers path questions from the executable's /proc link and GLib's lookups of the user's
 * folders.
 */
#include "paths.h"

#include <glib.h>

#include <array>
#include <system_error>
#include <utility>

namespace ov::shell {

Result<std::filesystem::path> resource_directory() {
  std::error_code error;
  // The link names the running binary's absolute path; its parent is the resource folder.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return make_error("cannot resolve the executable's path: " + error.message());
  return exe.parent_path();
}

Result<std::string> resolve_user_directory(std::string_view name) {
  if (name == "home") return std::string(g_get_home_dir());
  if (name == "temp") return std::string(g_get_tmp_dir());
  static constexpr std::array<std::pair<std::string_view, GUserDirectory>, 5> kSpecial{{
      {"video", G_USER_DIRECTORY_VIDEOS},
      {"document", G_USER_DIRECTORY_DOCUMENTS},
      {"download", G_USER_DIRECTORY_DOWNLOAD},
      {"picture", G_USER_DIRECTORY_PICTURES},
      {"desktop", G_USER_DIRECTORY_DESKTOP},
  }};
  for (const auto& [key, directory] : kSpecial) {
    if (key != name) continue;
    const char* path = g_get_user_special_dir(directory);
    // A known name that the user-dirs configuration leaves unset falls back to the home folder
    // rather than failing.
    return std::string(path != nullptr ? path : g_get_home_dir());
  }
  // Matching is exact, so any other spelling, such as "Video", fails.
  return make_error("unknown directory: " + std::string(name));
}

std::filesystem::path data_folder(std::string_view identifier) {
  // GLib answers the XDG data folder, usually ~/.local/share, with the identifier joined under it.
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

}  // namespace ov::shell
