// generate_pdf with a converter that fails half way: this program's folder holds a stand-in "wkhtmltopdf"
// that begins the PDF, reports its arguments and known pieces on its error output and exits with 1.

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "recording_app_handle.h"
#include "report_fixture.h"
#include "report_text.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kSvg1 = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 210 297\"><title>een</title></svg>";
const std::string kSvg2 = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 210 297\"><title>twee</title></svg>";

// What the stand-in writes on its error output, as generate_pdf gathers it: every piece followed by a
// line feed, the invalid byte read as U+FFFD.
std::string expected_errors(const fs::path& document, const std::string& pdf) {
  const std::vector<std::string> arguments = {
      "--page-size", "A4", "--margin-top", "0", "--margin-right", "0", "--margin-bottom", "0", "--margin-left", "0",
      "--disable-smart-shrinking", "--zoom", "1.0", "--enable-local-file-access", document.string(), pdf};
  std::string text = "wkhtmltopdf error: ";
  for (const auto& a : arguments) text += "arg:" + a + "\n\n";
  text += "Loading pages\r\n";
  text += "Error: \xEF\xBF\xBD bad byte\n\n";
  text += "line with CRLF\r\n\n";
  text += "no ending\n";
  return text;
}

class ConverterFails : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(resources.path() / "PDF-format" / "background.svg", kSvg1);
    testing::write_file(resources.path() / "PDF-format" / "background2.svg", kSvg2);
  }
  AppHandlePtr app() const { return std::make_shared<testing::RecordingAppHandle>(resources.path()); }

  testing::TempFolder resources;
  testing::TempFolder temp;
  testing::TempFolder out;
};

// What the stand-in noted in the folder of the PDF it was given.
fs::path notes_in(const fs::path& folder) { return folder / "converter-notes"; }

// The converter begins the PDF and then fails: the target is left as it was (absent, or the earlier
// export byte for byte), nothing else is left beside it, and the document folder is gone.
TEST_F(ConverterFails, RejectsWithItsErrorOutputAndLeavesTheTargetAsItWas) {
  const std::optional<std::string> kEarlier[] = {std::nullopt, "%PDF-1.4 the report of last week\n%%EOF\n"};
  const json items = json::array({testing::dutch_item("Balans", 2, "<b>vet</b>"), testing::dutch_item("Kijkrichting", 1, "x"),
                                  testing::dutch_item("Verborgen handen", 0, "y"), testing::dutch_item("Balans", 0, "z")});
  testing::ScopedTmpdir tmpdir(temp.path());
  for (const auto& earlier : kEarlier) {
    SCOPED_TRACE(earlier ? "over an earlier PDF" : "no file there before");
    const fs::path folder = out.path() / (earlier ? "over" : "new");
    const std::string pdf = (folder / "rapport met spatie.pdf").string();
    fs::create_directories(folder);
    if (earlier) testing::write_file(pdf, *earlier);
    const auto answer = generate_pdf_task(app(), testing::report_args(pdf, items));
    ASSERT_FALSE(answer.has_value());

    // The converter was given a document alone in a folder of the call's own, which is gone afterwards:
    // a failed export leaves no copy of the user's reflections behind. It wrote beside the target,
    // not to it.
    const fs::path document = testing::read_file(notes_in(folder) / "document-path");
    const fs::path written = testing::read_file(notes_in(folder) / "target");
    EXPECT_EQ(answer.error().message, expected_errors(document, written.string()));
    EXPECT_EQ(written.parent_path(), folder);
    EXPECT_NE(written, fs::path(pdf));
    EXPECT_EQ(document.filename(), "feedback_render.html");
    EXPECT_EQ(document.parent_path().parent_path(), temp.path());
    EXPECT_EQ(document.parent_path().filename().string().rfind("ostrel-vantyk-report-", 0), 0u);
    EXPECT_FALSE(fs::exists(document.parent_path()));
    EXPECT_TRUE(testing::report_folders_under(temp.path()).empty());

    ReportTexts report = testing::dutch_report();
    for (const auto& item : items) {
      report.items.push_back(
          {item["title"].get<std::string>(), item["content"].get<std::string>(), item["color"].get<std::string>()});
    }
    const std::vector<std::uint8_t> bg1(kSvg1.begin(), kSvg1.end());
    const std::vector<std::uint8_t> bg2(kSvg2.begin(), kSvg2.end());
    EXPECT_EQ(testing::read_file(notes_in(folder) / "document"),
              report_document(report, report::base64_encode(bg1), report::base64_encode(bg2)));
    if (earlier) {
      EXPECT_EQ(testing::read_file(pdf), *earlier);
      EXPECT_EQ(testing::names_in(folder), (std::set<std::string>{"rapport met spatie.pdf", "converter-notes"}));
    } else {
      EXPECT_EQ(testing::names_in(folder), std::set<std::string>{"converter-notes"});
    }
  }
}

TEST_F(ConverterFails, OverlappingCallsUseDocumentsOfTheirOwn) {
  testing::ScopedTmpdir tmpdir(temp.path());
  std::vector<std::string> answers(4);
  const auto folder_of = [&](std::size_t i) { return out.path() / std::to_string(i); };
  for (std::size_t i = 0; i < answers.size(); ++i) fs::create_directories(folder_of(i));
  {
    std::vector<std::jthread> calls;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      calls.emplace_back([&, i] {
        const std::string pdf = (folder_of(i) / "rapport.pdf").string();
        const auto answer = generate_pdf_task(app(), testing::report_args(pdf, json::array()));
        answers[i] = answer.has_value() ? "answered" : answer.error().message;
      });
    }
  }
  std::set<fs::path> folders;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Each rejection names the document it printed and its own target, and that document is complete.
    const fs::path document = testing::read_file(notes_in(folder_of(i)) / "document-path");
    EXPECT_EQ(answers[i], expected_errors(document, testing::read_file(notes_in(folder_of(i)) / "target")));
    EXPECT_TRUE(testing::read_file(notes_in(folder_of(i)) / "document").ends_with("</body></html>"));
    folders.insert(document.parent_path());
  }
  EXPECT_EQ(folders.size(), answers.size());
  EXPECT_TRUE(testing::report_folders_under(temp.path()).empty());
}

}  // namespace
}  // namespace ov
