#pragma once
// What the processing units and the commands see of the desktop shell. The shell implements it over
// WebKitGTK; tests use RecordingAppHandle. Every member is safe to call from any thread; a handle
// is shared by the threads that got a copy of it (AppHandlePtr).

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "exit_work.h"
#include "result.h"

namespace ov {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Sends the event to every page of the application's web view. payload_json is JSON text.
  virtual Result<void> emit(std::string_view event, std::string payload_json) const = 0;

  // The application's resource directory (the folder that holds "models/" and "PDF-format/").
  virtual Result<std::filesystem::path> resource_dir() const = 0;

  // Reads a whole file (the shell's file-system service).
  virtual Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) const = 0;

  // The application's version text ("1.0.0").
  virtual std::string version() const = 0;

  // Where work that must be finished before the program ends is added (a recording, a converter run);
  // none where nothing ends the program early (the benchmarks' handles).
  virtual ExitWork* exit_work() const { return nullptr; }
};

using AppHandlePtr = std::shared_ptr<const AppHandle>;

// Reads a whole file with the operating system's file functions.
Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

// The rest of an open stream's bytes, read in blocks; false in bad() on a read error.
std::vector<std::uint8_t> read_stream(std::istream& in);

}  // namespace ov
