#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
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

// The PDF format ends a file with "%%EOF" (a line ending may follow): a file cut short by a full disk
// lacks it.
bool ends_like_a_pdf(const fs::path& path) {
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

// Debian's converter ends with 0 also when it could not write its target (a full disk); it then prints
// this line, or nothing at all. So a run counts only when the converter did not say so and the file is
// a complete PDF.
constexpr std::string_view kConverterCannotWrite = "QPainter::begin(): Returned false";

bool converter_wrote(const fs::path& pdf, std::string_view errors) {
  return errors.find(kConverterCannotWrite) == std::string_view::npos && ends_like_a_pdf(pdf);
}

// The mode the converter would have given a new file: 0666 less the umask, which is read here because
// umask() would change it for every thread while it is asked.
mode_t new_file_mode() {
  constexpr mode_t kFallback = 0644;
  const auto read = read_whole_file("/proc/self/status");
  if (!read) return kFallback;
  const std::string status(read->begin(), read->end());
  const auto at = status.find("\nUmask:");
  if (at == std::string::npos) return kFallback;
  return 0666 & ~static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8));
}

// The converter writes the PDF under a name of its own beside the target, and the target takes the
// finished file in one rename: a converter that fails half way or is cut off by the program's end
// never leaves a truncated file in place of the user's earlier PDF. The file goes when this is
// dropped before it was published.
class PendingPdf {
 public:
  // Fails for a target the converter could not have written either: a folder or device, an existing
  // file that is read-only or immutable, a folder that does not exist or takes no new file.
  static Result<PendingPdf> beside(const std::string& target) {
    fs::path destination = target;
    mode_t mode = new_file_mode();
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
      if (!S_ISREG(existing.st_mode)) return make_error("not a regular file");
      if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return make_error(errno_text(errno));
      // A link keeps pointing where it pointed: the file it names is the one replaced.
      char* resolved = ::realpath(target.c_str(), nullptr);
      if (resolved == nullptr) return make_error(errno_text(errno));
      destination = resolved;
      std::free(resolved);
      mode = existing.st_mode & 07777;
    }
    const fs::path folder = destination.has_parent_path() ? destination.parent_path() : fs::path(".");
    std::string name = (folder / ".ostrel-vantyk-XXXXXX.pdf").string();
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) return make_error(errno_text(errno));
    PendingPdf pending(fs::path(name), std::move(destination));
    const bool moded = ::fchmod(fd, mode) == 0;
    const int error = errno;
    ::close(fd);
    if (!moded) return make_error(errno_text(error));
    return pending;
  }
  PendingPdf(PendingPdf&& other) noexcept
      : path_(std::exchange(other.path_, {})), destination_(std::move(other.destination_)) {}
  PendingPdf& operator=(PendingPdf&&) = delete;
  PendingPdf(const PendingPdf&) = delete;
  PendingPdf& operator=(const PendingPdf&) = delete;
  ~PendingPdf() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const fs::path& path() const { return path_; }

  Result<void> publish() {
    if (::rename(path_.c_str(), destination_.c_str()) != 0) return make_error(errno_text(errno));
    path_.clear();
    return {};
  }

 private:
  PendingPdf(fs::path path, fs::path destination) : path_(std::move(path)), destination_(std::move(destination)) {}
  fs::path path_;
  fs::path destination_;
};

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
// converter, which would go on and write the PDF after the program has gone, the document's folder,
// which holds the user's reflections, and the unfinished PDF beside the target. The call and the
// program's way out share it; the call makes the files, starts the converter and publishes the PDF
// under its lock, so the way out either sees them or keeps them from being made.
struct ExportInProgress {
  std::mutex mutex;
  bool ending = false;                 // the program is ending: make, start and publish nothing more
  fs::path folder;                     // the document's folder, once made
  std::function<void()> kill;          // ends the converter while it runs
  bool converter_running = false;
  fs::path pending_pdf;                // the PDF the converter writes, until it is published
};

// How the end of the program names the export it cut off and what that may leave.
std::string cut_export(const std::string& path, const std::string& what_may_remain) {
  return "the PDF report for \"" + path + "\", " + what_may_remain;
}

// Tells the program's way out what a cut would now leave behind. Called under the export's lock as
// each file is made, so the line on stderr names what may really remain.
using DescribeCut = std::function<void(const std::string& what_may_remain)>;

// False where the deadline came first. Once the lock is taken, the document's folder goes at once; a
// cut then leaves the half-written PDF of a converter whose end was not reported, and where the lock
// never came, whatever the call had made so far (as the call described it: DescribeCut).
bool finish_export(ExportInProgress& state, std::chrono::steady_clock::time_point deadline) {
  auto lock = lock_until(state.mutex, deadline);
  if (!lock.owns_lock()) return false;
  state.ending = true;
  const bool was_running = state.converter_running;
  if (was_running) state.kill();
  std::error_code ignored;
  if (!state.folder.empty()) fs::remove_all(state.folder, ignored);
  if (state.pending_pdf.empty()) return true;
  if (!was_running) {
    fs::remove(state.pending_pdf, ignored);
    return true;
  }
  // The half-written PDF goes once the converter is really gone (its end reported), so nothing
  // writes the file again after it was removed.
  lock.unlock();
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard again(state.mutex);
      if (!state.converter_running) {
        fs::remove(state.pending_pdf, ignored);
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Runs the converter to its end. Gives its exit code (none when it did not exit normally) and its
// error output, each piece followed by a line feed.
struct ConverterRun {
  std::optional<int> exit_code;
  std::string errors;
};

Result<ConverterRun> run_converter(const fs::path& document, const fs::path& pdf, ExportInProgress& state) {
  auto command = shell::Command::sidecar(kConverter);
  if (!command) return make_error("Failed to create sidecar command: " + command.error().message);
  command->args({"--page-size", "A4", "--margin-top", "0", "--margin-right", "0", "--margin-bottom", "0",
                 "--margin-left", "0", "--disable-smart-shrinking", "--zoom", "1.0", "--enable-local-file-access"});
  command->arg(document.string());
  command->arg(pdf.string());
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

Error not_written(const std::string& path, const std::string& why) {
  return make_error("wkhtmltopdf error: " + why + "the PDF was not written to " + path);
}

// Made under the lock the program's way out takes, so that it knows the file it has to remove.
Result<PendingPdf> make_pending_pdf(const std::string& path, ExportInProgress& state, const DescribeCut& describe_cut) {
  std::lock_guard lock(state.mutex);
  if (state.ending) return not_written(path, "the program is ending\n");
  auto pdf = PendingPdf::beside(path);
  if (!pdf) return not_written(path, pdf.error().message + "\n");
  state.pending_pdf = pdf->path();
  // From here on the way out removes the document's folder first; the converter it ends may outlive
  // the wait, and the file it was writing then stays.
  describe_cut("whose converter may still run and whose unfinished PDF \"" + pdf->path().string() + "\" may remain");
  return pdf;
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
    // Until the unfinished PDF exists, only a way out that never got the lock cuts the export off: the
    // call is then making the document's folder or the PDF's file, and the folder stays.
    at_exit = work->add(cut_export(path, "whose document with the reflections may remain in the temporary folder"),
                        [in_progress](auto deadline) { return finish_export(*in_progress, deadline); });
    if (!at_exit) return make_error("Failed to write temporary HTML file: the program is ending");
  }
  const DescribeCut describe_cut = [&at_exit, &path](const std::string& what_may_remain) {
    if (at_exit) at_exit->describe(cut_export(path, what_may_remain));
  };
  std::unique_lock making(in_progress->mutex);
  if (in_progress->ending) return make_error("Failed to write temporary HTML file: the program is ending");
  auto temp = PrivateFolder::make();
  if (!temp) return make_error("Failed to write temporary HTML file: " + temp.error().message);
  in_progress->folder = temp->path();
  describe_cut("whose document with the reflections may remain in \"" + temp->path().string() + "\"");
  making.unlock();
  const fs::path document_file = temp->path() / kDocumentName;
  if (auto written = write_new_file(document_file, document); !written) {
    return make_error("Failed to write temporary HTML file: " + written.error().message);
  }

  auto pdf = make_pending_pdf(path, *in_progress, describe_cut);
  if (!pdf) return pdf.error();
  auto run = run_converter(document_file, pdf->path(), *in_progress);
  if (!run) return run.error();
  if (!run->exit_code || *run->exit_code != 0) return make_error("wkhtmltopdf error: " + utf8_with_replacement(run->errors));
  if (!converter_wrote(pdf->path(), run->errors)) return not_written(path, utf8_with_replacement(run->errors));
  std::lock_guard publishing(in_progress->mutex);
  if (in_progress->ending) return not_written(path, "the program is ending\n");
  if (auto published = pdf->publish(); !published) return not_written(path, published.error().message + "\n");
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
