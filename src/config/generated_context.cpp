/*
 * Builds the application's compiled-in configuration: package identity, one window labelled
 * "main", build paths, security and bundle settings, and the set of shell operations that window's
 * page may call. main_window_grants builds that set, and generated_context places it under the
 * same label as the window, together with the embedded assets and icon that the build writes.
 */
#include "generated_context.h"

#include <initializer_list>
#include <string_view>

namespace ov {

namespace {

// What the page of window "main" may call of the shell's own services, as "<service>:<operation>".
// The page uses only the dialogs, the path of the user's video folder, the app version, events, the
// platform name and the room left for its storage; the rest is what the window is granted all the same.
std::set<std::string> main_window_grants() {
  // A std::set keeps the keys sorted and unique, so a repeated grant collapses into one entry.
  std::set<std::string> granted;
  // Joins the service and each operation with ":", so grant("storage", {"room"}) inserts
  // "storage:room".
  auto grant = [&granted](std::string_view service, std::initializer_list<std::string_view> operations) {
    for (auto operation : operations) granted.insert(std::string(service) + ":" + std::string(operation));
  };
  grant("app", {"name", "version", "shell_version"});
  grant("dialog", {"ask", "confirm", "message", "open", "save"});
  grant("event", {"emit", "emit_to", "listen", "unlisten"});
  grant("fs", {"copy_file", "create", "exists", "truncate", "mkdir", "read_dir", "read_file", "read_text_file",
               "read_text_file_lines", "read_text_file_lines_next", "remove", "rename", "write_file",
               "write_text_file"});
  grant("image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant("menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                 "create_default", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu_for_nsapp",
                 "set_as_windows_menu_for_nsapp", "text", "set_text", "is_enabled", "set_enabled",
                 "set_accelerator", "is_checked", "set_checked", "set_icon"});
  grant("os", {"arch", "exe_extension", "family", "locale", "os_type", "platform", "version"});
  grant("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                 "resolve_directory"});
  grant("resources", {"close"});
  grant("storage", {"room"});
  grant("opener", {"open_path", "open_url"});
  grant("tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                 "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"});
  grant("webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
  grant("window", {"available_monitors", "current_monitor", "primary_monitor", "monitor_from_point",
                   "cursor_position", "inner_position", "outer_position", "inner_size", "outer_size",
                   "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
                   "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "scale_factor",
                   "theme", "title", "close", "minimize", "toggle_maximize", "internal_toggle_maximize"});
  return granted;
}

}  // namespace

// Builds a new Context on each call from literals and the generated asset functions.
shell::Context generated_context() {
  shell::Context context;
  // Designated initializers must name the fields in their declared order, otherwise the build
  // fails.
  context.package = {
      .identifier = "com.ostrel-vantyk.app",
      .product_name = "Ostrel Vantyk",
      .version = "1.0.0",
      .description = "Leer presenteren met Ostrel Vantyk",
      .package_name = "ostrel-vantyk",
  };

  shell::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Ostrel Vantyk";
  main.width = 1280;
  main.height = 720;
  main.maximized = true;
  main.file_drop_enabled = true;
  // main is moved from here and not used afterwards.
  context.windows.push_back(std::move(main));

  context.build = {.frontend_dist = "../dist", .dev_url = "http://localhost:1420"};
  // nullopt leaves the context without a content security policy string.
  context.security.csp = std::nullopt;
  // The glob "**" matches every path at any depth.
  context.security.asset_protocol = {.enabled = true, .scope = {"**"}};
  context.bundle = {
      .icons = {"icons/icon.ico", "icons/icon.icns"},
      .external_bin = {"binaries/wkhtmltopdf"},
      .resources = {},
  };
  // The key must equal the label given to the window above, or the grants would belong to no
  // window.
  context.access.granted_by_window["main"] = main_window_grants();
  // Both values come from the source that embed_assets writes during the build.
  context.assets = config::embedded_assets();
  context.default_window_icon = config::default_window_icon();
  return context;
}

}  // namespace ov
