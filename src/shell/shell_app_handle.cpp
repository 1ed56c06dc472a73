/*
 * Implements the application handle: emit refuses a bad event name or a payload that is not JSON
 * before anything is queued, then hands dispatch a copy of the deliver callable with the name and
 * payload, so delivery runs on the GUI thread; read_file works only when the file-system plugin
 * was registered.
 */
#include "shell_app_handle.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "dispatch.h"
#include "paths.h"
#include "shell.h"

namespace ov::shell {

Result<void> ShellAppHandle::emit(std::string_view event, std::string payload_json) const {
  if (!is_valid_event_name(event)) {
    return make_error("invalid event name `" + std::string(event) +
                      "`: only alphanumeric, '-', '/', ':', '_' permitted for event names");
  }
  if (!nlohmann::json::accept(payload_json)) {
    return make_error("the payload of event `" + std::string(event) + "` is not JSON");
  }
  // The lambda owns its own copies of the name and payload, because event is only a view and the
  // GUI thread runs the delivery later.
  dispatch([deliver = deliver_, name = std::string(event), payload = std::move(payload_json)] { deliver(name, payload); });
  return {};
}

Result<std::filesystem::path> ShellAppHandle::resource_dir() const { return resource_directory(); }

Result<std::vector<std::uint8_t>> ShellAppHandle::read_file(const std::filesystem::path& path) const {
  if (!file_system_plugin_) return make_error("the file-system plugin is not registered");
  std::ifstream file(path, std::ios::binary);
  if (!file) return make_error("failed to open file at path: " + path.string() + " with error: " + std::strerror(errno));
  auto bytes = read_stream(file);
  if (file.bad()) return make_error("failed to read file at path: " + path.string());
  return bytes;
}

}  // namespace ov::shell
