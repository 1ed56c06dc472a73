#pragma once
// The application handle the shell gives the core and the commands: events to the page from any
// thread, the resource directory (the executable's folder), file reading through the file-system
// plugin, and the version. Every member is safe from any thread.

#include <functional>
#include <string>

#include "app_handle.h"

namespace ov::shell {

class ShellAppHandle final : public AppHandle {
 public:
  // deliver runs on the GUI thread and hands an event to every page that is open at that moment.
  using Deliver = std::function<void(const std::string& event, const std::string& payload_json)>;

  ShellAppHandle(std::string version, bool file_system_plugin, Deliver deliver)
      : version_(std::move(version)), file_system_plugin_(file_system_plugin), deliver_(std::move(deliver)) {}

  // Checks the event name and that the payload is JSON, then queues the delivery onto the GUI thread.
  // Events emitted from one thread reach the page in the order they were emitted.
  Result<void> emit(std::string_view event, std::string payload_json) const override;
  Result<std::filesystem::path> resource_dir() const override;
  Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) const override;
  std::string version() const override { return version_; }
  ExitWork* exit_work() const override { return &exit_work_; }

 private:
  std::string version_;
  bool file_system_plugin_;
  Deliver deliver_;
  mutable ExitWork exit_work_;
};

}  // namespace ov::shell
