#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "args.h"
#include "presentation.h"
#include "commands.h"
#include "report_text.h"
#include "runner.h"
#include "utf8.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCommand = "generate_pdf";
constexpr std::string_view kConverter = "wkhtmltopdf";
constexpr std::string_view kDocumentName = "feedback_render.html";

std::string errno_text(int error) { return std::generic_category().message(error); }

// A folder of this call's own for the document, made fresh (mode 0700) in the temporary folder, so
// that overlapping exports never share a file and nobody can put a link where the document goes.
// It goes with everything in it when the call ends, failed or not: the document holds the user's
// reflections, and a failed export is no reason to leave a copy of them behind.
class PrivateFolder {
 public:
  static Result<PrivateFolder> make() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return make_error(ec.message());
    std::string name = (temp / "ostrel-vantyk-report-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return make_error(errno_text(errno));
    return PrivateFolder(fs::path(name));
  }
  PrivateFolder(PrivateFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  PrivateFolder& operator=(PrivateFolder&&) = delete;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    std::error_code ignored;  // nothing a caller could do about a leftover
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// What the target looked like before the converter ran: absent, or its identity and times.
std::optional<struct stat> target_state(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The PDF format ends a file with "%%EOF" (a line ending may follow): a file cut short by a full disk
// lacks it.
bool ends_like_a_pdf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char tail[64] = {};
  const off_t size = ::lseek(fd, 0, SEEK_END);
  const off_t from = size > static_cast<off_t>(sizeof tail) ? size - static_cast<off_t>(sizeof tail) : 0;
  const ssize_t n = size > 0 ? ::pread(fd, tail, static_cast<std::size_t>(size - from), from) : 0;
  ::close(fd);
  if (n <= 0) return false;
  std::string_view text(tail, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  return text.ends_with("%%EOF");
}

// Debian's converter ends with 0 also when it could not open its target (a read-only or immutable
// file, a folder, a full disk); it then prints this line, or nothing at all. So a run counts only when
// the converter did not say so and the target is a regular file that this run wrote: new, replaced
// or modified since `before`, and complete.
constexpr std::string_view kConverterCannotWrite = "QPainter::begin(): Returned false";

bool converter_wrote(const std::string& path, const std::optional<struct stat>& before, std::string_view errors) {
  if (errors.find(kConverterCannotWrite) != std::string_view::npos) return false;
  const auto after = target_state(path);
  if (!after || !S_ISREG(after->st_mode)) return false;
  const bool changed = !before || before->st_dev != after->st_dev || before->st_ino != after->st_ino ||
                       !same_time(before->st_mtim, after->st_mtim) || !same_time(before->st_ctim, after->st_ctim) ||
                       before->st_size != after->st_size;
  return changed && ends_like_a_pdf(path);
}

Result<void> write_new_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error(errno_text(errno));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return make_error(errno_text(error));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return make_error(errno_text(errno));
  return {};
}

Result<std::string> read_background(const fs::path& file, std::string_view name) {
  const std::string failed = "Failed to read " + std::string(name) + ": ";
  try {
    auto bytes = read_whole_file(file);
    if (!bytes) return make_error(failed + bytes.error().message);
    return report::base64_encode(*bytes);
  } catch (const std::exception& e) {
    // The stream library throws for some read errors (a folder in the file's place).
    return make_error(failed + e.what());
  }
}

// What the end of the program must not leave behind of an export that is still running: the
// converter, which would go on and write the PDF after the program has gone, and the document's
// folder, which holds the user's reflections. The call and the program's way out share it; the call
// makes the folder and starts the converter under its lock, so the way out either sees them or keeps
// them from being made.
struct ExportInProgress {
  std::mutex mutex;
  bool ending = false;                 // the program is ending: make and start nothing more
  fs::path folder;                     // the document's folder, once made
  std::function<void()> kill;          // ends the converter while it runs
  bool converter_running = false;
  std::string target;                  // the PDF the converter writes
  bool target_existed = true;          // what a cut-off converter leaves there is a broken PDF
};

void finish_export(ExportInProgress& state, std::chrono::steady_clock::time_point deadline) {
  auto lock = lock_until(state.mutex, deadline);
  if (!lock.owns_lock()) return;
  state.ending = true;
  const bool was_running = state.converter_running;
  if (was_running) state.kill();
  std::error_code ignored;
  if (!state.folder.empty()) fs::remove_all(state.folder, ignored);
  if (!was_running || state.target_existed) return;
  // The half-written PDF goes once the converter is really gone (its end reported), so nothing
  // writes the file again after it was removed.
  lock.unlock();
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard again(state.mutex);
      if (!state.converter_running) {
        fs::remove(state.target, ignored);
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs the converter to its end. Gives its exit code (none when it did not exit normally) and its
// error output, each piece followed by a line feed.
struct ConverterRun {
  std::optional<int> exit_code;
  std::string errors;
};

Result<ConverterRun> run_converter(const fs::path& document, const std::string& pdf_path, ExportInProgress& state) {
  auto command = shell::Command::sidecar(kConverter);
  if (!command) return make_error("Failed to create sidecar command: " + command.error().message);
  command->args({"--page-size", "A4", "--margin-top", "0", "--margin-right", "0", "--margin-bottom", "0",
                 "--margin-left", "0", "--disable-smart-shrinking", "--zoom", "1.0", "--enable-local-file-access"});
  command->arg(document.string());
  command->arg(pdf_path);
  // Debian's converter is built on a Qt without the converter's own patches: it ignores
  // --disable-smart-shrinking and lays the page out for a 96 dpi screen, which prints every 210 mm
  // page block at about four fifths of its sheet, so that page 2 would begin on the first sheet. At a
  // logical 75 dpi each page block fills its A4 sheet exactly. The converter renders off screen
  // whether or not there is a display; naming the platform keeps a desktop session's own
  // QT_QPA_PLATFORM (such as "wayland", which this Qt cannot load) from stopping it.
  command->env("QT_FONT_DPI", "75");
  command->env("QT_QPA_PLATFORM", "offscreen");
  // Its Qt asks the printing service for printers it never uses, over TCP to localhost:631 by
  // default; the service's own local socket answers the same where it runs. The program connects to
  // nothing but itself on 127.0.0.1 and local sockets.
  command->env("CUPS_SERVER", "/run/cups/cups.sock");

  std::unique_lock lock(state.mutex);
  if (state.ending) return make_error("Failed to execute wkhtmltopdf sidecar: the program is ending");
  auto spawned = command->spawn();
  if (!spawned) return make_error("Failed to execute wkhtmltopdf sidecar: " + spawned.error().message);
  state.kill = spawned->child.killer();
  state.converter_running = true;
  lock.unlock();

  ConverterRun run;
  std::string output;  // gathered like the error output, but nothing reads it
  std::optional<shell::CommandEvent> event;
  while (spawned->events.recv(event) == RecvStatus::Value) {
    switch (event->kind) {
      case shell::CommandEvent::Kind::Stderr: run.errors += event->data + "\n"; break;
      case shell::CommandEvent::Kind::Stdout: output += event->data + "\n"; break;
      case shell::CommandEvent::Kind::Error: break;
      case shell::CommandEvent::Kind::Terminated: run.exit_code = event->code; break;
    }
    event.reset();
  }
  std::lock_guard ended(state.mutex);
  state.converter_running = false;
  return run;
}

}  // namespace

Result<std::string> generate_pdf(const AppHandlePtr& app, const std::string& path, ReportTexts report) {
  auto resources = app->resource_dir();
  if (!resources) return make_error("Failed to get resource directory: " + resources.error().message);
  const fs::path folder = *resources / "PDF-format";
  const fs::path background1 = folder / "background.svg";
  const fs::path background2 = folder / "background2.svg";

  // Both pictures must be there, even for a report that fits on one page.
  struct stat info {};
  if (::stat(background1.c_str(), &info) != 0) {
    return make_error("background.svg not found at " + background1.string());
  }
  if (::stat(background2.c_str(), &info) != 0) {
    return make_error("background2.svg not found at " + background2.string());
  }
  auto bg1 = read_background(background1, "background.svg");
  if (!bg1) return bg1.error();
  auto bg2 = read_background(background2, "background2.svg");
  if (!bg2) return bg2.error();

  const std::string document = report_document(report, *bg1, *bg2);

  auto in_progress = std::make_shared<ExportInProgress>();
  std::optional<ExitWork::Entry> at_exit;
  if (ExitWork* work = app->exit_work()) {
    at_exit = work->add([in_progress](auto deadline) { finish_export(*in_progress, deadline); });
    if (!at_exit) return make_error("Failed to write temporary HTML file: the program is ending");
  }
  std::unique_lock making(in_progress->mutex);
  if (in_progress->ending) return make_error("Failed to write temporary HTML file: the program is ending");
  auto temp = PrivateFolder::make();
  if (!temp) return make_error("Failed to write temporary HTML file: " + temp.error().message);
  in_progress->folder = temp->path();
  making.unlock();
  const fs::path document_file = temp->path() / kDocumentName;
  if (auto written = write_new_file(document_file, document); !written) {
    return make_error("Failed to write temporary HTML file: " + written.error().message);
  }

  const auto before = target_state(path);
  {
    std::lock_guard lock(in_progress->mutex);
    in_progress->target = path;
    in_progress->target_existed = before.has_value();
  }
  auto run = run_converter(document_file, path, *in_progress);
  if (!run) return run.error();
  if (!run->exit_code || *run->exit_code != 0) return make_error("wkhtmltopdf error: " + utf8_with_replacement(run->errors));
  if (!converter_wrote(path, before, run->errors)) {
    return make_error("wkhtmltopdf error: " + utf8_with_replacement(run->errors) + "the PDF was not written to " + path);
  }
  return path;
}

Result<nlohmann::json> generate_pdf_task(const AppHandlePtr& app, const nlohmann::json& args) {
  // The arguments are read in this order; the first that cannot be read is the answer.
  auto path = args::read_text(args, kCommand, "path");
  if (!path) return path.error();
  auto title = args::read_text(args, kCommand, "title");
  if (!title) return title.error();
  auto date = args::read_text(args, kCommand, "date");
  if (!date) return date.error();
  auto duration = args::read_text(args, kCommand, "duration");
  if (!duration) return duration.error();
  auto items = args::read_feedback_items(args, kCommand, "feedbackItems");
  if (!items) return items.error();
  auto date_label = args::read_text(args, kCommand, "dateLabel");
  if (!date_label) return date_label.error();
  auto duration_label = args::read_text(args, kCommand, "durationLabel");
  if (!duration_label) return duration_label.error();
  auto reflection_label = args::read_text(args, kCommand, "reflectionLabel");
  if (!reflection_label) return reflection_label.error();

  ReportTexts report;
  report.title = std::move(*title);
  report.date = std::move(*date);
  report.duration = std::move(*duration);
  report.items = std::move(*items);
  report.date_label = std::move(*date_label);
  report.duration_label = std::move(*duration_label);
  report.reflection_label = std::move(*reflection_label);

  auto written = generate_pdf(app, *path, std::move(report));
  if (!written) return written.error();
  return nlohmann::json(std::move(*written));
}

}  // namespace ov
