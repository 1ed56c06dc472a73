#pragma once
// What the window tests share: a folder per test run, storage kept to the run, and the program's
// window. Each test starts the real program in a child process (a death test), which re-runs the
// test from its start, so the folder is handed to the child through the environment.

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ov::testing {

// A folder for one test run, the same in the test and in the child that re-runs it.
inline std::filesystem::path run_folder() {
  if (const char* known = std::getenv("OV_TEST_RUN_FOLDER")) return known;
  auto folder = std::filesystem::temp_directory_path() / ("ov-window-" + std::to_string(getpid()));
  setenv("OV_TEST_RUN_FOLDER", folder.c_str(), 1);
  return folder;
}

// The program keeps the page's local storage under the XDG folders, and the file dialogs write their
// settings: a child keeps them to the run's folder, where the next start of the same run finds them.
inline void isolate_storage() {
  const auto home = run_folder() / "home";
  std::filesystem::create_directories(home);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
}

// The program's window once it is on screen, or null.
inline GtkWindow* find_window(const char* title = "Ostrel Vantyk") {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const char* text = gtk_window_get_title(window);
    if (text != nullptr && std::string(text) == title && gtk_widget_get_mapped(GTK_WIDGET(window))) found = window;
  }
  g_list_free(windows);
  return found;
}

}  // namespace ov::testing
