// Ending the program while an analysis runs: the real program (this test lies beside the model files,
// so the pose workers really create their ONNX Runtime sessions) starts an analysis of a video, and
// the window is closed 0.1 to 0.5 s later while the workers are still starting, or later while they
// work, or the process gets SIGTERM (log-out, shutdown), SIGINT (Ctrl+C in a terminal) or SIGHUP (the
// terminal went away), either alone or, as a terminal sends them, together with its whole process
// group, the web view's processes included. The process must end with 0 every time, and what the
// page put into its local storage just before must still be there at the next start: the program
// ends without running exit handlers, but only after GTK and WebKit have shut the window down. Each
// start runs in a fresh child process, in a process group of its own as a program started from a
// terminal is.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "generated_context.h"
#include "lib.h"
#include "process.h"
#include "window_support.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using testing::find_window;
using testing::isolate_storage;
using testing::run_folder;

// Five seconds of 640 x 480 video with something moving in it.
fs::path talk_video() {
  const fs::path path = run_folder() / "talk.avi";
  if (fs::exists(path)) return path;
  fs::create_directories(run_folder());
  cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(640, 480));
  for (int i = 0; i < 150; ++i) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(90, 110, 130));
    cv::circle(frame, cv::Point(100 + 3 * i, 240), 60, cv::Scalar(30, 30, 200), cv::FILLED);
    writer.write(frame);
  }
  return path;
}

struct CloseDriver {
  std::string video;
  int round = 0;
  std::chrono::milliseconds close_after{300};
  int signal = 0;  // 0: the window is closed
  bool to_group = false;
  int ticks = 0;
  bool asked = false;
  bool answered = false;
  std::chrono::steady_clock::time_point started;
};

// Reads the value the previous round stored, stores this round's, then starts the analysis.
void start_analysis(WebKitWebView* view, CloseDriver* driver) {
  const std::string body =
      "const before = localStorage.getItem('ov.close-test');"
      "localStorage.setItem('ov.close-test', String(round));"
      "window.__OV__.invoke('process_video', {path: video});"
      "return before;";
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "round", "i", driver->round);
  g_variant_dict_insert(&arguments, "video", "s", driver->video.c_str());
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<CloseDriver*>(data);
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        char* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
        std::fprintf(stderr, "stored before: %s\n", text != nullptr ? text : "?");
        g_free(text);
        if (value != nullptr) g_object_unref(value);
        self->answered = true;
        self->started = std::chrono::steady_clock::now();
      },
      driver);
}

gboolean drive(gpointer data) {
  auto* driver = static_cast<CloseDriver*>(data);
  if (++driver->ticks > 2000) {
    std::fprintf(stderr, "driver gave up\n");
    shell::exit_process(3);
  }
  GtkWindow* window = find_window();
  if (window == nullptr) return G_SOURCE_CONTINUE;
  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window)));
  if (!driver->asked) {
    if (webkit_web_view_is_loading(view) || webkit_web_view_get_uri(view) == nullptr) return G_SOURCE_CONTINUE;
    driver->asked = true;
    start_analysis(view, driver);
    return G_SOURCE_CONTINUE;
  }
  if (!driver->answered) return G_SOURCE_CONTINUE;
  if (std::chrono::steady_clock::now() - driver->started < driver->close_after) return G_SOURCE_CONTINUE;
  if (driver->signal != 0) {
    ::kill(driver->to_group ? 0 : ::getpid(), driver->signal);
  } else {
    gtk_window_close(window);
  }
  return G_SOURCE_REMOVE;
}

// How each round ends the program: 0.1 to 0.5 s after the analysis started (its workers still
// starting) by closing the window, then later closes, then signals to the program alone, then signals
// to its process group at most 0.2 s after the page stored its value, and a last close that reads
// what the last of those kept.
struct Ending {
  int close_after_ms;
  int signal;
  bool to_group = false;
};
constexpr Ending kEndings[] = {{100, 0},        {200, 0},          {300, 0},           {400, 0},
                               {500, 0},        {100, 0},          {200, 0},           {300, 0},
                               {400, 0},        {500, 0},          {900, 0},           {2000, 0},
                               {300, SIGTERM},  {1500, SIGTERM},   {700, SIGINT},      {700, SIGHUP},
                               {50, SIGINT, true}, {100, SIGHUP, true}, {150, SIGTERM, true}, {200, SIGINT, true},
                               {0, SIGHUP, true},  {300, 0}};

[[noreturn]] void run_closed_program(const std::string& video, int round) {
  ::setpgid(0, 0);
  isolate_storage();
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  auto* driver = new CloseDriver;
  driver->video = video;
  driver->round = round;
  driver->close_after = std::chrono::milliseconds(kEndings[round].close_after_ms);
  driver->signal = kEndings[round].signal;
  driver->to_group = kEndings[round].to_group;
  g_timeout_add(10, drive, driver);
  std::exit(shell::start(run_app, 0, nullptr));
}

class CloseDuringAnalysis : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  static void TearDownTestSuite() { fs::remove_all(run_folder()); }
};

TEST_F(CloseDuringAnalysis, ExitsWithZeroAndKeepsTheLocalStorage) {
  ASSERT_TRUE(fs::exists(fs::path(OV_RUNTIME_DIR) / "models" / "yolov8n-pose.onnx"));
  const std::string video = talk_video().string();
  for (int round = 0; round < static_cast<int>(std::size(kEndings)); ++round) {
    const std::string before = round == 0 ? "null" : std::to_string(round - 1);
    EXPECT_EXIT(run_closed_program(video, round), ::testing::ExitedWithCode(0),
                "(^|\n)stored before: " + before + "\n")
        << "round " << round << ": after " << kEndings[round].close_after_ms << " ms, signal "
        << kEndings[round].signal << (kEndings[round].to_group ? " to the process group" : "");
  }
}

}  // namespace
}  // namespace ov
