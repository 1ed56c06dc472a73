#pragma once
// An AppHandle for tests: records every emitted event in order, serves files from a given resource
// directory, and can be told to fail the emit of a chosen event. Like the shell's, it refuses a
// payload that is not JSON (text that is not UTF-8, for one).

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_handle.h"

namespace ov::testing {

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class RecordingAppHandle final : public AppHandle {
 public:
  explicit RecordingAppHandle(std::filesystem::path resources = {})
      : resources_(std::move(resources)) {}

  Result<void> emit(std::string_view event, std::string payload_json) const override {
    std::lock_guard lock(mutex_);
    if (failing_.contains(std::string(event))) return make_error("emit failed: " + std::string(event));
    if (!nlohmann::json::accept(payload_json)) {
      return make_error("the payload of event `" + std::string(event) + "` is not JSON");
    }
    events_.push_back({std::string(event), std::move(payload_json)});
    return {};
  }
  Result<std::filesystem::path> resource_dir() const override { return resources_; }
  Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) const override {
    return read_whole_file(path);
  }
  std::string version() const override { return "1.0.0"; }
  ExitWork* exit_work() const override { return &exit_work_; }

  void fail_emits_of(std::string event) {
    std::lock_guard lock(mutex_);
    failing_.insert(std::move(event));
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> event_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& e : events_) names.push_back(e.name);
    return names;
  }

 private:
  std::filesystem::path resources_;
  mutable std::mutex mutex_;
  mutable std::vector<RecordedEvent> events_;
  std::set<std::string> failing_;
  mutable ExitWork exit_work_;
};

}  // namespace ov::testing
