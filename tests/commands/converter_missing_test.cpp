// generate_pdf when no converter lies beside the executable: this program's folder holds none.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands.h"
#include "recording_app_handle.h"
#include "report_fixture.h"

namespace ov {
namespace {

namespace fs = std::filesystem;

TEST(ConverterMissing, RejectsAndRemovesTheDocument) {
  testing::TempFolder resources;
  testing::TempFolder temp;
  testing::write_file(resources.path() / "PDF-format" / "background.svg", "<svg/>");
  testing::write_file(resources.path() / "PDF-format" / "background2.svg", "<svg/>");
  // Precondition rather than check: if a wkhtmltopdf file lay in the test binary's folder, the
  // call would run it and the test would no longer cover a failed launch.
  ASSERT_FALSE(fs::exists(fs::path(OV_TEST_BINARY_DIR) / "wkhtmltopdf"));

  const std::string pdf = (temp.path() / "out.pdf").string();
  // The temporary folder points into temp only from here on, so any document folder the call makes
  // lands where report_folders_under can look for it.
  testing::ScopedTmpdir tmpdir(temp.path());
  const auto answer = generate_pdf_task(std::make_shared<testing::RecordingAppHandle>(resources.path()),
                                        testing::report_args(pdf, nlohmann::json::array()));
  ASSERT_FALSE(answer.has_value());
  const std::string prefix = "Failed to execute wkhtmltopdf sidecar: ";
  // rfind with position 0 only matches at the start, so this checks the prefix and leaves the
  // runner's own text free.
  EXPECT_EQ(answer.error().message.rfind(prefix, 0), 0u) << answer.error().message;
  // The runner's own words name the program it looked for.
  EXPECT_NE(answer.error().message.find((fs::path(OV_TEST_BINARY_DIR) / "wkhtmltopdf").string()), std::string::npos)
      << answer.error().message;
  // The launch failed after the document was written, and its folder must still be removed; no PDF
  // may appear at the target either.
  EXPECT_TRUE(testing::report_folders_under(temp.path()).empty());
  EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace
}  // namespace ov
