#include "shell.h"

#include <chrono>
#include <mutex>

#include "process.h"

namespace ov::shell {

std::string_view plugin_name(Plugin plugin) {
  switch (plugin) {
    case Plugin::Os:
      return "os";
    case Plugin::FileSystem:
      return "fs";
    case Plugin::Dialog:
      return "dialog";
    case Plugin::Process:
      return "process";
  }
  return "unknown";
}

Builder& Builder::register_asynchronous_uri_scheme_protocol(std::string scheme, UriSchemeHandler handler) {
  schemes_.emplace_back(std::move(scheme), std::move(handler));
  return *this;
}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(plugin);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

// The loop ends once GTK has destroyed the window and with it the web view, so WebKit has shut the page
// down as on any close and the page's local storage (settings, library) is written; SIGTERM, SIGINT
// and SIGHUP destroy the window the same way. Then the work that must not be cut off is finished: a
// recording gets its index, a running converter is ended and its document folder (the user's
// reflections) removed, within kFinishingTime (exit_work.h), so a hung camera or converter cannot keep
// the program alive; what that limit cuts off is named on stderr.
// The process then ends at once, without static destructors or exit handlers: the analysis threads
// and pose workers are detached and may be decoding or creating their ONNX Runtime sessions at this
// moment, and tearing down the libraries' global state (ONNX Runtime's environment, OpenCV's, the C++
// runtime's) under them is what crashes a close. Stopping them first would make the user wait for a
// model load, and their results are not kept anyway.

void App::run() {
  const int code = run_event_loop();
  if (ExitWork* work = handle()->exit_work()) work->finish_all(ExitWork::Clock::now() + kFinishingTime);
  exit_process(code);
}

bool is_valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  for (char c : event) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-' && c != '/' && c != ':' && c != '_') return false;
  }
  return true;
}

}  // namespace ov::shell
