#include "file_dialog.h"

#include <string>
#include <utility>

#include "gobject.h"

namespace ov::shell {

namespace {

// Under automation only: the file whose text answers the open and save dialogs (see docs/bridge.md).
constexpr const char* kDialogAnswersVariable = "OV_AUTOMATION_DIALOG_ANSWERS";

// A dialog on screen: the chooser it keeps alive and the page's call it answers.
struct PendingDialog {
  GObjectPtr<GtkFileChooserNative> chooser;
  Resolver resolver;
  bool multiple;
};

std::string json_text(const Json& args, const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool json_flag(const Json& args, const char* key) {
  auto it = args.is_object() ? args.find(key) : args.end();
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// A GTK file dialog cannot be driven through WebDriver. A program started for automation may be
// told to answer its dialogs from a file instead: its text, without the final line break, is the
// chosen path, and an empty or missing file is a cancelled dialog. The request is written beside it
// (".request") so that a test can check what the page asked for.
Json automated_dialog_answer(const std::string& answers, bool save, bool multiple, const Json& args) {
  std::string request = Json{{"kind", save ? "save" : "open"}, {"args", args}}.dump();
  g_file_set_contents((answers + ".request").c_str(), request.data(), static_cast<gssize>(request.size()), nullptr);
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(answers.c_str(), &contents, &length, nullptr)) return nullptr;
  GCharPtr owned(contents);
  std::string path(contents, length);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (path.empty()) return nullptr;
  if (multiple) return Json::array({path});
  return path;
}

// The page's "filters": one GTK filter per entry, "*.<extension>" for each of its extensions.
void add_filters(GtkFileChooser* chooser, const Json& args) {
  auto filters = args.is_object() ? args.find("filters") : args.end();
  if (filters == args.end() || !filters->is_array()) return;
  for (const auto& entry : *filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name = json_text(entry, "name");
    gtk_file_filter_set_name(filter, name.c_str());
    if (auto extensions = entry.is_object() ? entry.find("extensions") : entry.end();
        extensions != entry.end() && extensions->is_array()) {
      for (const auto& extension : *extensions) {
        if (extension.is_string()) gtk_file_filter_add_pattern(filter, ("*." + extension.get<std::string>()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the filter over
  }
}

// The page's "defaultPath": a folder opens there; a save dialog also proposes the file name; an open
// dialog selects the file.
void apply_default_path(GtkFileChooser* chooser, bool save, const std::string& default_path) {
  if (default_path.empty()) return;
  if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
  } else if (save) {
    GCharPtr folder(g_path_get_dirname(default_path.c_str()));
    GCharPtr name(g_path_get_basename(default_path.c_str()));
    if (default_path.find('/') != std::string::npos) gtk_file_chooser_set_current_folder(chooser, folder.get());
    gtk_file_chooser_set_current_name(chooser, name.get());
  } else {
    gtk_file_chooser_set_filename(chooser, default_path.c_str());
  }
}

// The user chose or cancelled: the page gets the path (or paths), or null.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* state = static_cast<PendingDialog*>(data);
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* files = GTK_FILE_CHOOSER(dialog);
    if (state->multiple) {
      answer = Json::array();
      GSList* names = gtk_file_chooser_get_filenames(files);
      for (GSList* item = names; item != nullptr; item = item->next) answer.push_back(static_cast<char*>(item->data));
      g_slist_free_full(names, g_free);
    } else if (GCharPtr name(gtk_file_chooser_get_filename(files)); name) {
      answer = name.get();
    }
  }
  state->resolver.resolve(std::move(answer));
  // Dropping the last reference inside the dialog's own signal is not safe: do it afterwards.
  g_idle_add(
      [](gpointer owned) -> gboolean {
        delete static_cast<PendingDialog*>(owned);
        return G_SOURCE_REMOVE;
      },
      state);
}

}  // namespace

void show_file_dialog(GtkWindow* parent, bool save, const Json& args, const Resolver& resolver, bool automated) {
  if (const char* answers = g_getenv(kDialogAnswersVariable); automated && answers != nullptr && *answers != '\0') {
    resolver.resolve(automated_dialog_answer(answers, save, !save && json_flag(args, "multiple"), args));
    return;
  }
  bool directory = !save && json_flag(args, "directory");
  bool multiple = !save && json_flag(args, "multiple");
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = json_text(args, "title");
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr);
  auto* pending = new PendingDialog{adopt(native), resolver, multiple};
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, args);
  apply_default_path(chooser, save, json_text(args, "defaultPath"));
  g_signal_connect_data(native, "response", G_CALLBACK(on_dialog_response), pending, nullptr, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace ov::shell
