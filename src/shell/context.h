#pragma once
// The application context: everything the shell is configured with, compiled into the executable.
// Built once before the event loop starts and never changed afterwards, so it may be read from any
// thread.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "assets.h"

namespace ov::shell {

struct PackageInfo {
  std::string identifier;    // reverse-domain application identity
  std::string product_name;  // also the window title
  std::string version;
  std::string description;
  std::string package_name;
};

struct WindowConfig {
  std::string label;
  std::string url;  // page of the embedded front-end
  std::string title;
  int width = 800;
  int height = 600;
  bool maximized = false;
  bool file_drop_enabled = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool shadow = true;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool center = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool devtools = false;
  bool zoom_hotkeys = false;
  bool incognito = false;
  bool browser_extensions = false;
  bool use_https_scheme = false;
};

struct BuildConfig {
  std::string frontend_dist;  // the front-end build output that release builds embed
  std::string dev_url;        // where development builds would load the page from
};

struct AssetProtocolConfig {
  bool enabled = false;
  std::vector<std::string> scope;  // glob patterns of the files the page may read
};

struct SecurityConfig {
  std::optional<std::string> csp;  // none: pages are served without a policy header
  AssetProtocolConfig asset_protocol;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::vector<std::string> external_bin;
  std::vector<std::string> resources;
};

// Which of the shell's own commands ("<service>:<operation>") the page of a window may call.
struct AccessList {
  std::map<std::string, std::set<std::string>> granted_by_window;

  bool allows(const std::string& window, const std::string& service, const std::string& operation) const {
    auto it = granted_by_window.find(window);
    return it != granted_by_window.end() && it->second.contains(service + ":" + operation);
  }
};

struct Icon {
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, row after row
  int width = 0;
  int height = 0;
};

struct Context {
  PackageInfo package;
  std::vector<WindowConfig> windows;
  BuildConfig build;
  SecurityConfig security;
  BundleConfig bundle;
  AccessList access;
  AssetTable assets;
  Icon default_window_icon;
};

}  // namespace ov::shell
