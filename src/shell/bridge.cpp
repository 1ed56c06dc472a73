/*
 * Turns the text the page posts into calls and routes them. parse_bridge_message builds a
 * BridgeCall. Bridge::call sends "plugin:" commands through the window's access list to those
 * registered with add_plugin_command, and passes every other name to the invoke handler. Each
 * refusal rejects through the resolver, and accepted calls hand the resolver on.
 * add_builtin_commands registers commands that capture copies of the package fields they answer
 * with.
 */
#include "bridge.h"

#include "disks.h"
#include "paths.h"

namespace ov::shell {

Result<BridgeCall> parse_bridge_message(std::string_view text) {
  // Parsing without exceptions yields a discarded value on bad text. A missing or null "args"
  // leaves an empty object, and any other value, an array for instance, is passed on unchanged.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return make_error("the bridge message is not a JSON object");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return make_error("the bridge message names no command");
  BridgeCall call{cmd->get<std::string>(), Json::object()};
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) call.args = *args;
  return call;
}

void Bridge::add_plugin_command(const std::string& service, const std::string& operation, PluginCommand command) {
  plugin_commands_[service + "|" + operation] = std::move(command);
}

void Bridge::call(const std::string& window, BridgeCall call, const Resolver& resolver) const {
  constexpr std::string_view kPluginPrefix = "plugin:";
  // For "plugin:app|version", service is "app" and operation "version"; with no "|" the operation
  // is empty. Access is checked as "app:version" before the registry is searched under
  // "app|version", so a window lacking the grant gets "not allowed" even for an unregistered
  // command.
  if (call.command.starts_with(kPluginPrefix)) {
    std::string_view rest = std::string_view(call.command).substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    std::string service(rest.substr(0, bar));
    std::string operation(bar == std::string_view::npos ? "" : rest.substr(bar + 1));
    if (!access_.allows(window, service, operation)) {
      resolver.reject(Json(service + "." + operation + " not allowed on window " + window));
      return;
    }
    auto it = plugin_commands_.find(service + "|" + operation);
    if (it == plugin_commands_.end()) {
      resolver.reject(Json(command_not_found(call.command)));
      return;
    }
    it->second(call.args, resolver);
    return;
  }

  if (!invoke_handler_) {
    resolver.reject(Json(command_not_found(call.command)));
    return;
  }
  // The name is copied first because the command is moved into the Invoke. A handler that returns
  // false leaves the rejection to this function.
  std::string name = call.command;
  bool handled = invoke_handler_(Invoke{std::move(call.command), std::move(call.args), app_, resolver});
  if (!handled) resolver.reject(Json(command_not_found(name)));
}

void add_builtin_commands(Bridge& bridge, const PackageInfo& package, bool os_plugin) {
  bridge.add_plugin_command("app", "version", [version = package.version](const Json&, const Resolver& resolver) {
    resolver.resolve(version);
  });
  bridge.add_plugin_command("app", "name", [name = package.product_name](const Json&, const Resolver& resolver) {
    resolver.resolve(name);
  });
  bridge.add_plugin_command("path", "resolve_directory", [](const Json& args, const Resolver& resolver) {
    auto directory = args.is_object() ? args.find("directory") : args.end();
    if (!args.is_object() || directory == args.end() || !directory->is_string()) {
      resolver.reject(Json("invalid args `directory` for command `resolve_directory`: expected a string"));
      return;
    }
    auto path = resolve_user_directory(directory->get<std::string>());
    if (path) {
      resolver.resolve(*path);
    } else {
      resolver.reject(path.error().message);
    }
  });
  // The room left on the disk that holds the page's local storage: the storage takes a value at once
  // and writes it to disk later, where a full disk loses it without a word, so the page asks first.
  bridge.add_plugin_command("storage", "room", [identifier = package.identifier](const Json&, const Resolver& resolver) {
    // statvfs accepts any path on a file system, so the data folder itself stands for the disk
    // that holds it.
    const auto folder = data_folder(identifier);
    if (auto bytes = available_bytes(folder.string())) {
      resolver.resolve(*bytes);
    } else {
      resolver.reject(Json("cannot read the free space under " + folder.string()));
    }
  });
  if (os_plugin) {
    bridge.add_plugin_command("os", "platform", [](const Json&, const Resolver& resolver) { resolver.resolve("linux"); });
  }
}

}  // namespace ov::shell
