// The steps of generate_pdf before the converter: resource directory, both backgrounds, the document
// file. Each failure ends the call with its own text and starts nothing.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands.h"
#include "recording_app_handle.h"
#include "report_fixture.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The shell's resolver failing to give a resource directory.
class NoResourceDir final : public AppHandle {
 public:
  // Emitting always succeeds; only resource_dir fails, and the call wraps its text after "Failed
  // to get resource directory: ".
  Result<void> emit(std::string_view, std::string) const override { return {}; }
  Result<fs::path> resource_dir() const override { return make_error("unknown resource path"); }
  // Real file reads, so the missing resource folder is the only difference from a normal handle.
  Result<std::vector<std::uint8_t>> read_file(const fs::path& path) const override { return read_whole_file(path); }
  std::string version() const override { return "1.0.0"; }
};

class GeneratePdfResources : public ::testing::Test {
 protected:
  // The temporary folder points at temp only while the call runs, and the target lies there too,
  // so both kinds of writing land in temp.
  Result<json> call(const AppHandlePtr& app, json items = json::array()) {
    testing::ScopedTmpdir tmpdir(temp.path());
    return generate_pdf_task(app, testing::report_args((temp.path() / "out.pdf").string(), std::move(items)));
  }
  AppHandlePtr app() const { return std::make_shared<testing::RecordingAppHandle>(resources.path()); }
  fs::path background(const char* name) const { return resources.path() / "PDF-format" / name; }
  // temp is empty when neither a document folder nor a PDF was made.
  void expect_nothing_written() const {
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }

  testing::TempFolder resources;
  testing::TempFolder temp;
};

TEST_F(GeneratePdfResources, NoResourceDirectory) {
  const auto answer = call(std::make_shared<NoResourceDir>());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message, "Failed to get resource directory: unknown resource path");
  expect_nothing_written();
}

// Both backgrounds absent: background.svg is checked first, so its error is the one reported.
TEST_F(GeneratePdfResources, NoBackgrounds) {
  const auto answer = call(app());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message, "background.svg not found at " + background("background.svg").string());
  expect_nothing_written();
}

// With only the second present the first is still reported, which confirms the order of the
// checks.
TEST_F(GeneratePdfResources, OnlyTheSecondBackground) {
  testing::write_file(background("background2.svg"), "<svg/>");
  const auto answer = call(app());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message, "background.svg not found at " + background("background.svg").string());
  expect_nothing_written();
}

// One card would need one page, yet the second background is still required, so it is checked
// whatever the number of cards.
TEST_F(GeneratePdfResources, SecondBackgroundNeededEvenForOnePage) {
  testing::write_file(background("background.svg"), "<svg/>");
  const auto answer = call(app(), json::array({json::array({"Balans", "x", "groen"})}));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message, "background2.svg not found at " + background("background2.svg").string());
  expect_nothing_written();
}

TEST_F(GeneratePdfResources, UnreadableBackgrounds) {
  // A folder in the place of a picture has metadata but cannot be read as a file.
  fs::create_directories(background("background.svg"));
  testing::write_file(background("background2.svg"), "<svg/>");
  auto answer = call(app());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message.rfind("Failed to read background.svg: ", 0), 0u) << answer.error().message;
  expect_nothing_written();

  // fs::remove takes the empty folder too; the roles are then swapped so the second background is
  // the unreadable one.
  fs::remove(background("background.svg"));
  fs::remove(background("background2.svg"));
  testing::write_file(background("background.svg"), "<svg/>");
  fs::create_directories(background("background2.svg"));
  answer = call(app());
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message.rfind("Failed to read background2.svg: ", 0), 0u) << answer.error().message;
  expect_nothing_written();
}

// Calls generate_pdf_task directly, since call() would point the temporary folder back at temp.
TEST_F(GeneratePdfResources, TemporaryFolderMissing) {
  testing::write_file(background("background.svg"), "<svg/>");
  testing::write_file(background("background2.svg"), "<svg/>");
  const fs::path gone = temp.path() / "gone";
  // The folder named here is never created, so writing the HTML document fails with ENOENT.
  testing::ScopedTmpdir tmpdir(gone);
  const auto answer = generate_pdf_task(app(), testing::report_args((temp.path() / "out.pdf").string(), json::array()));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message, "Failed to write temporary HTML file: No such file or directory");
  // temp stays empty because the missing folder is never made and no PDF is begun.
  expect_nothing_written();
}

}  // namespace
}  // namespace ov
