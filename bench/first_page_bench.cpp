// Benchmark: how long after the process starts the window shows its first page. Prints figures,
// asserts nothing. Needs a display:
//   xvfb-run -a build/bin/bench_first_page [runs]
// Each run re-executes this program, which starts the real application (run_app with the embedded
// front-end) and watches its window from inside the event loop until the page has finished loading.

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib.h"
#include "process.h"

namespace {

// Milliseconds since this process was started (the kernel's start time, in clock ticks).
double since_process_start_ms() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long start_ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) start_ticks = std::stoull(field);
  }
  std::ifstream uptime_file("/proc/uptime");
  double uptime = 0;
  uptime_file >> uptime;
  return (uptime - static_cast<double>(start_ticks) / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

struct Marks {
  double main = 0;
  double window = -1;
};
Marks marks;

gboolean watch(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  WebKitWebView* view = nullptr;
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) view = WEBKIT_WEB_VIEW(child);
  }
  g_list_free(windows);
  if (view == nullptr) return G_SOURCE_CONTINUE;
  if (marks.window < 0) marks.window = since_process_start_ms();
  if (webkit_web_view_get_uri(view) == nullptr || webkit_web_view_is_loading(view)) return G_SOURCE_CONTINUE;
  std::printf("%.0f %.0f %.0f\n", marks.main, marks.window, since_process_start_ms());
  ov::shell::exit_process(0);
}

int child() {
  marks.main = since_process_start_ms();
  g_timeout_add(2, watch, nullptr);
  return ov::shell::start(ov::run_app, 0, nullptr);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--child") return child();
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  // The page's storage goes to a folder of the benchmark's own.
  auto home = std::filesystem::temp_directory_path() / ("ov-bench-first-page-" + std::to_string(getpid()));
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);

  std::array<std::vector<double>, 3> figures;
  for (int run = 0; run < runs; ++run) {
    int out[2];
    if (pipe(out) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl("/proc/self/exe", argv[0], "--child", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::array<double, 3> run_marks{};
    if (std::sscanf(text.c_str(), "%lf %lf %lf", &run_marks[0], &run_marks[1], &run_marks[2]) != 3) {
      std::fprintf(stderr, "run %d gave no figures (is there a display?)\n", run + 1);
      return 1;
    }
    for (std::size_t i = 0; i < 3; ++i) figures[i].push_back(run_marks[i]);
  }
  std::filesystem::remove_all(home);

  std::printf("first page, median of %d starts (ms after the process started):\n", runs);
  std::printf("  main() entered          %6.0f   (loading the shared libraries)\n", median(figures[0]));
  std::printf("  window created          %6.0f\n", median(figures[1]));
  std::printf("  first page loaded       %6.0f   (all of its scripts, styles and pictures)\n", median(figures[2]));
  return 0;
}
