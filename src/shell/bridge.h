#pragma once
// The native end of the page-side bridge: takes each call the page posts, checks the shell's own
// commands ("plugin:<service>|<operation>") against the window's access list, and routes plain names
// to the invoke handler. Answers go through the call's resolver. No GTK here; the backend feeds it.
// Everything except construction runs on the GUI thread.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "context.h"
#include "invoke.h"
#include "result.h"

namespace ov::shell {

struct BridgeCall {
  std::string command;
  Json args = Json::object();
};

// Reads the message text the page posts: {"cmd": <name>, "args": <object>}.
Result<BridgeCall> parse_bridge_message(std::string_view text);

class Bridge {
 public:
  using PluginCommand = std::function<void(const Json& args, Resolver resolver)>;

  Bridge(AccessList access, AppHandlePtr app) : access_(std::move(access)), app_(std::move(app)) {}

  void set_invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }
  // Makes "plugin:<service>|<operation>" answerable (when the access list allows it).
  void add_plugin_command(const std::string& service, const std::string& operation, PluginCommand command);

  // Routes one call made by the page in `window` and answers it exactly once.
  void call(const std::string& window, BridgeCall call, const Resolver& resolver) const;

 private:
  AccessList access_;
  AppHandlePtr app_;
  InvokeHandler invoke_handler_;
  std::map<std::string, PluginCommand> plugin_commands_;  // key "<service>|<operation>"
};

// The shell's commands that need no GTK: the app's name and version, the user's standard folders,
// and (with the OS plugin) the platform name.
void add_builtin_commands(Bridge& bridge, const PackageInfo& package, bool os_plugin);

// The bridge script injected into every page before its own scripts: defines window.__OV__.
std::string bridge_script(const Json& config);

}  // namespace ov::shell
