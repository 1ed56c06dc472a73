// The program ends (window closed, SIGTERM, SIGINT) while "generate_pdf" waits for a converter that
// hangs: this program's folder holds a stand-in "wkhtmltopdf" that starts a helper and never ends.
// The way out must end both, remove the document folder with the user's reflections and the PDF the
// converter had begun, keep the user's earlier PDF at the target, within its time, and start nothing
// after it.

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "recording_app_handle.h"
#include "report_fixture.h"
#include "wait.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 210 297\"></svg>";

// True once the process is gone, or only a zombie nobody has reaped yet.
bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto state = line.find(") ");
  return state != std::string::npos && line[state + 2] == 'Z';
}

// With no file at the target before, and with the user's earlier export there: afterwards the target
// is as it was (absent, or the earlier PDF byte for byte) and nothing else of the export is left in
// its folder but what the stand-in noted.
TEST(ConverterHangs, TheProgramsEndEndsItAndLeavesNothingBehind) {
  const std::optional<std::string> kEarlier[] = {std::nullopt, "%PDF-1.4 the report of last week\n%%EOF\n"};
  testing::TempFolder resources;
  testing::write_file(resources.path() / "PDF-format" / "background.svg", kSvg);
  testing::write_file(resources.path() / "PDF-format" / "background2.svg", kSvg);
  const json items = json::array({testing::dutch_item("Balans", 2, "mijn eigen gedachten")});
  for (const auto& earlier : kEarlier) {
    SCOPED_TRACE(earlier ? "over an earlier PDF" : "no file there before");
    testing::TempFolder temp;
    testing::TempFolder out;
    testing::ScopedTmpdir tmpdir(temp.path());
    auto app = std::make_shared<testing::RecordingAppHandle>(resources.path());
    const std::string pdf = (out.path() / "rapport.pdf").string();
    if (earlier) testing::write_file(pdf, *earlier);
    const fs::path pids = out.path() / "converter-notes" / "pids";

    std::optional<Result<json>> answer;
    std::thread call([&] { answer = generate_pdf_task(app, testing::report_args(pdf, items)); });
    ASSERT_TRUE(testing::wait_until([&] { return fs::exists(pids); }, std::chrono::seconds(20)));
    pid_t converter = 0;
    pid_t helper = 0;
    std::ifstream(pids) >> converter >> helper;
    ASSERT_GT(converter, 0);
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(gone(converter));
    EXPECT_FALSE(gone(helper));
    ASSERT_EQ(testing::documents_under(temp.path()).size(), 1u);

    const auto began = std::chrono::steady_clock::now();
    app->exit_work()->finish_all(began + std::chrono::seconds(1));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << "bounded by the deadline";
    EXPECT_TRUE(testing::report_folders_under(temp.path()).empty());
    if (earlier) {
      EXPECT_EQ(testing::read_file(pdf), *earlier);
      EXPECT_EQ(testing::names_in(out.path()), (std::set<std::string>{"rapport.pdf", "converter-notes"}));
    } else {
      EXPECT_EQ(testing::names_in(out.path()), std::set<std::string>{"converter-notes"}) << "the PDF the converter had begun";
    }
    EXPECT_TRUE(testing::wait_until([&] { return gone(converter) && gone(helper); }));
    call.join();
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());

    // An export asked for while the program ends makes no document and starts no converter.
    fs::remove(pids);
    const auto late = generate_pdf_task(app, testing::report_args(pdf, items));
    ASSERT_FALSE(late.has_value());
    EXPECT_NE(late.error().message.find("the program is ending"), std::string::npos) << late.error().message;
    EXPECT_TRUE(testing::report_folders_under(temp.path()).empty());
    EXPECT_FALSE(fs::exists(pids));
  }
}

// The way out ends the converter, but its end is not reported before the deadline (a helper that left
// its process group holds its output open): the export is cut off. The document's folder went before
// the wait; what stays is the unfinished PDF beside the target, and the line on stderr names that file
// by its path and the converter that may still run, not the temporary folder.
TEST(ConverterHangs, ACutExportNamesTheUnfinishedPdfItLeaves) {
  testing::TempFolder resources;
  testing::write_file(resources.path() / "PDF-format" / "background.svg", kSvg);
  testing::write_file(resources.path() / "PDF-format" / "background2.svg", kSvg);
  testing::TempFolder temp;
  testing::TempFolder out;
  testing::ScopedTmpdir tmpdir(temp.path());
  testing::write_file(out.path() / "unkillable-helper", "");  // the stand-in's switch
  auto app = std::make_shared<testing::RecordingAppHandle>(resources.path());
  const std::string pdf = (out.path() / "rapport.pdf").string();
  const fs::path pids = out.path() / "converter-notes" / "pids";

  std::optional<Result<json>> answer;
  pid_t converter = 0;
  pid_t helper = 0;
  std::thread call([&] {
    answer = generate_pdf_task(app, testing::report_args(pdf, json::array({testing::dutch_item("Balans", 2, "x")})));
  });
  // However the test ends: the helper gone, the converter's end is reported and the call returns.
  struct Ending {
    pid_t& helper;
    std::thread& call;
    ~Ending() {
      if (helper > 0) ::kill(helper, SIGKILL);
      if (call.joinable()) call.join();
    }
  } ending{helper, call};
  ASSERT_TRUE(testing::wait_until([&] { return fs::exists(pids); }, std::chrono::seconds(20)));
  std::ifstream(pids) >> converter >> helper;
  ASSERT_GT(helper, 0);

  ::testing::internal::CaptureStderr();
  app->exit_work()->finish_all(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(testing::report_folders_under(temp.path()).empty()) << "the document's folder stays";
  std::vector<fs::path> unfinished;
  for (const auto& name : testing::names_in(out.path())) {
    if (name.starts_with(".ostrel-vantyk-") && name.ends_with(".pdf")) unfinished.push_back(out.path() / name);
  }
  ASSERT_EQ(unfinished.size(), 1u) << "the converter's own file beside the target";
  EXPECT_NE(said.find("the end of the program cut off the PDF report for \"" + pdf +
                      "\", whose converter may still run and whose unfinished PDF \"" + unfinished[0].string() +
                      "\" may remain\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("temporary folder"), std::string::npos) << said;

  // The helper gone, the converter's end is reported and the call fails, taking its file with it.
  ::kill(helper, SIGKILL);
  EXPECT_TRUE(testing::wait_until([&] { return gone(converter) && gone(helper); }));
  ASSERT_TRUE(testing::wait_until([&] { return !fs::exists(unfinished[0]); })) << "the call did not end";
  call.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());
}

}  // namespace
}  // namespace ov
