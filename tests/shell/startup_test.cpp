// Start-up of the real program under an X server: the registrations, the context thread, exit code 101
// for each failure, the window "main" with the embedded page, the dialogs answering the page, and exit
// code 0 when the window closes while another thread still works. Each start runs in a fresh child
// process (death tests, "threadsafe" style), since the program ends its process when the window closes.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "generated_context.h"
#include "lib.h"
#include "gobject.h"
#include "process.h"
#include "window_support.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using testing::find_window;
using testing::isolate_storage;
using testing::run_folder;

class StartUp : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Children end inside their death test and never get here; the test process cleans up.
  static void TearDownTestSuite() { fs::remove_all(run_folder()); }
};

TEST_F(StartUp, RegistersTheCaptureSchemeAndThePluginsInOrder) {
  isolate_storage();
  auto app = make_app_builder().build(generated_context());
  ASSERT_TRUE(app.has_value()) << app.error().message;
  using shell::Plugin;
  EXPECT_EQ((*app)->plugins(), (std::vector<Plugin>{Plugin::Os, Plugin::FileSystem, Plugin::Dialog, Plugin::Process}));
  EXPECT_EQ((*app)->uri_schemes(), std::vector<std::string>{"capture"});
  // "http://127.0.0.1:<port>/<32 hexadecimal digits>/"
  std::string base = (*app)->asset_base();
  unsigned port = 0;
  char token[33] = {};
  char end = 0;
  ASSERT_EQ(std::sscanf(base.c_str(), "http://127.0.0.1:%u/%32[0-9a-f]%c", &port, token, &end), 3) << base;
  EXPECT_GT(port, 0u);
  EXPECT_EQ(std::string(token).size(), 32u);
  EXPECT_EQ(end, '/');
  EXPECT_TRUE(base.ends_with(std::string(token) + "/"));
  EXPECT_EQ((*app)->handle()->version(), "1.0.0");
}

TEST_F(StartUp, AContextThatFailsEndsTheProgramWith101) {
  EXPECT_EXIT(
      {
        isolate_storage();
        run_app_with([]() -> shell::Context { throw std::runtime_error("no memory for the asset table"); });
      },
      ::testing::ExitedWithCode(101),
      "thread 'create-context' panicked at [^\n]*:\nno memory for the asset table\n"
      "ov shell: the generated context panicked during creation\n");
}

TEST_F(StartUp, WithoutADisplayTheBuildFailsWith101) {
  EXPECT_EXIT(
      {
        isolate_storage();
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::exit(shell::start(run_app, 0, nullptr));
      },
      ::testing::ExitedWithCode(101),
      "thread 'main' panicked at [^\n]*:\nerror while running the Ostrel Vantyk shell application: "
      "Error \\{ message: \"cannot open the display");
}

// Drives the running program from inside its own event loop: waits for the page, answers the dialogs
// the page opens, then closes the window as a user would.
struct Driver {
  enum class Step { WaitForPage, SaveDialog, OpenDialog, SaveInFolderNotText, Close } step = Step::WaitForPage;
  std::string save_path;
  int answers = 0;
  int ticks = 0;
  std::string folder_not_text;  // a folder whose name is not UTF-8
};

GtkDialog* find_file_dialog() {
  GList* windows = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
      found = GTK_DIALOG(item->data);
    }
  }
  g_list_free(windows);
  return found;
}

void call_page(WebKitWebView* view, const std::string& body, Driver* driver, const char* label) {
  struct Pending {
    Driver* driver;
    std::string label;
  };
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<Pending*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        char* text = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
        std::fprintf(stderr, "%s answered: %s\n", pending->label.c_str(),
                     text != nullptr ? text : (error != nullptr ? error->message : "?"));
        g_free(text);
        if (value != nullptr) g_object_unref(value);
        if (error != nullptr) g_error_free(error);
        pending->driver->answers += 1;
        delete pending;
      },
      new Pending{driver, label});
}

gboolean drive(gpointer data) {
  auto* driver = static_cast<Driver*>(data);
  if (++driver->ticks > 600) {
    std::fprintf(stderr, "driver gave up at step %d\n", static_cast<int>(driver->step));
    shell::exit_process(3);
  }
  GtkWindow* window = find_window();
  if (window == nullptr) return G_SOURCE_CONTINUE;
  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
  switch (driver->step) {
    case Driver::Step::WaitForPage: {
      const char* uri = webkit_web_view_get_uri(view);
      if (webkit_web_view_is_loading(view) || uri == nullptr) return G_SOURCE_CONTINUE;
      int width = 0;
      int height = 0;
      gtk_window_get_default_size(window, &width, &height);
      GdkPixbuf* icon = gtk_window_get_icon(window);
      std::fprintf(stderr, "window: title=%s default=%dx%d icon=%dx%d uri=%s\n", gtk_window_get_title(window), width,
                   height, icon != nullptr ? gdk_pixbuf_get_width(icon) : 0,
                   icon != nullptr ? gdk_pixbuf_get_height(icon) : 0, uri);
      call_page(view,
                "return await window.__OV__.invoke('plugin:dialog|save', {defaultPath: '" + driver->save_path +
                    "', filters: [{name: 'PDF Documenten', extensions: ['pdf']}]});",
                driver, "save dialog");
      driver->step = Driver::Step::SaveDialog;
      return G_SOURCE_CONTINUE;
    }
    case Driver::Step::SaveDialog:
      if (GtkDialog* dialog = find_file_dialog(); dialog != nullptr && driver->answers == 0) {
        gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
      }
      if (driver->answers == 1) {
        call_page(view, "return await window.__OV__.invoke('plugin:dialog|open', {directory: true});", driver,
                  "open dialog");
        driver->step = Driver::Step::OpenDialog;
      }
      return G_SOURCE_CONTINUE;
    case Driver::Step::OpenDialog:
      if (GtkDialog* dialog = find_file_dialog(); dialog != nullptr && driver->answers == 1) {
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
      }
      if (driver->answers == 2) {
        call_page(view,
                  "return await window.__OV__.invoke('plugin:dialog|save', {defaultPath: 'verslag.pdf'})"
                  ".catch((error) => 'rejected: ' + error);",
                  driver, "save dialog in a folder that is not text");
        driver->step = Driver::Step::SaveInFolderNotText;
      }
      return G_SOURCE_CONTINUE;
    case Driver::Step::SaveInFolderNotText:
      // The user browses into the folder and saves there: the path the dialog gives is not UTF-8.
      if (GtkDialog* dialog = find_file_dialog(); dialog != nullptr && driver->answers == 2) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        shell::GCharPtr chosen(gtk_file_chooser_get_filename(chooser));
        if (chosen && std::string(chosen.get()).starts_with(driver->folder_not_text + "/")) {
          gtk_dialog_response(dialog, GTK_RESPONSE_ACCEPT);
        } else {
          gtk_file_chooser_set_current_folder(chooser, driver->folder_not_text.c_str());
        }
      }
      if (driver->answers == 3) driver->step = Driver::Step::Close;
      return G_SOURCE_CONTINUE;
    case Driver::Step::Close:
      gtk_window_close(window);
      return G_SOURCE_REMOVE;
  }
  return G_SOURCE_REMOVE;
}

[[noreturn]] void run_driven_program(const std::string& save_path, const std::string& folder_not_text) {
  isolate_storage();
  // An analysis thread that is still at work when the window closes must not keep the process.
  std::thread([] {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }).detach();
  g_timeout_add(100, drive, new Driver{Driver::Step::WaitForPage, save_path, 0, 0, folder_not_text});
  run_app_with([] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    std::size_t stack = 0;
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    std::fprintf(stderr, "context thread: %s stack=%zu\n", shell::current_thread_name().c_str(), stack);
    return generated_context();
  });
}

TEST_F(StartUp, TheWindowShowsThePageAnswersDialogsAndClosingItExitsWithZero) {
  auto folder = run_folder() / "reports";
  fs::create_directories(folder);
  std::string save_path = (folder / "Presentatie_Feedback.pdf").string();
  // A Linux folder name may hold bytes that are not UTF-8: a path there cannot be given to the page as
  // JSON text, so the call fails with a text instead of taking the program down.
  auto folder_not_text = run_folder() / "oude map \xE9";
  fs::create_directories(folder_not_text);
  EXPECT_EXIT(run_driven_program(save_path, folder_not_text.string()), ::testing::ExitedWithCode(0),
              "context thread: create-context stack=8388608\n"
              ".*window: title=Ostrel Vantyk default=1280x720 icon=32x32 uri=app://main/\n"
              ".*save dialog answered: \"" + save_path + "\"\n"
              ".*open dialog answered: null\n"
              ".*save dialog in a folder that is not text answered: \"rejected: [^\n]*UTF-8[^\n]*\"\n");
}

// Drags a file from a window of its own onto the program's window with the X server's test input, as
// a user's mouse would, and reads what the page was told.
struct DragDriver {
  Driver answers;  // counts the page's answers
  std::vector<std::string> uris;
  GtkWidget* source = nullptr;
  int tick = 0;
  bool asked = false;
};

void fake_pointer(int x, int y) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XFlush(display);
}

void fake_button(bool press) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XTestFakeButtonEvent(display, 1, press ? True : False, 0);
  XFlush(display);
}

void give_drag_data(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer data) {
  std::vector<gchar*> uris;
  for (const auto& uri : static_cast<DragDriver*>(data)->uris) uris.push_back(const_cast<gchar*>(uri.c_str()));
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(selection, uris.data());
}

gboolean drag(gpointer data) {
  auto* driver = static_cast<DragDriver*>(data);
  GtkWindow* window = find_window();
  if (window == nullptr) return G_SOURCE_CONTINUE;
  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
  if (driver->source == nullptr) {
    if (webkit_web_view_get_uri(view) == nullptr || webkit_web_view_is_loading(view)) return G_SOURCE_CONTINUE;
    webkit_web_view_call_async_javascript_function(
        view, "window.__drops = []; window.__OV__.listen('ov://drag-drop', (e) => window.__drops.push(e.payload));", -1,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    driver->source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(driver->source), "drag source");
    gtk_window_move(GTK_WINDOW(driver->source), 1500, 100);
    gtk_window_set_default_size(GTK_WINDOW(driver->source), 200, 200);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(driver->source), box);
    static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(give_drag_data), driver);
    gtk_widget_show_all(driver->source);
    return G_SOURCE_CONTINUE;
  }
  // One step of the mouse per tick: onto the source, press, past the drag threshold, across, release.
  static const int path[][2] = {{1600, 200}, {1590, 200}, {1560, 200}, {1400, 220}, {1100, 260},
                                {900, 300},  {700, 340},  {640, 360},  {630, 360}};
  int step = driver->tick++;
  if (step < 10) return G_SOURCE_CONTINUE;  // let both windows settle
  step -= 10;
  if (step == 0) fake_pointer(path[0][0], path[0][1]);
  if (step == 1) fake_button(true);
  if (step >= 2 && step - 2 < 9) fake_pointer(path[step - 2][0], path[step - 2][1]);
  if (step == 12) fake_button(false);
  if (step == 30 && !driver->asked) {
    driver->asked = true;
    call_page(view, "return window.__drops.map((d) => d.type + ':' + d.paths.join('|')).join(',');",
              &driver->answers, "drops");
  }
  if (step == 50) {
    gtk_window_close(window);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

[[noreturn]] void run_dragged_program(const std::vector<std::string>& paths) {
  isolate_storage();
  auto* driver = new DragDriver;
  for (const auto& path : paths) {
    shell::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    driver->uris.emplace_back(uri.get());
  }
  g_timeout_add(30, drag, driver);
  run_app_with(generated_context);
}

TEST_F(StartUp, ADroppedFilesPathReachesThePage) {
  std::string path = (run_folder() / "my talk.mp4").string();
  // A Linux file name may hold bytes that are not UTF-8; the page cannot be given such a path, so it
  // is left out, and the files beside it still arrive.
  std::string not_text = (run_folder() / "opname \xE9\xE9n.mp4").string();
  // The paths come with the drag's first motion and with the drop; no "leave" follows a drop.
  EXPECT_EXIT(run_dragged_program({not_text, path}), ::testing::ExitedWithCode(0),
              "drops answered: \"enter:" + path + ",(over:,)*drop:" + path + "\"\n");
}

}  // namespace
}  // namespace ov
