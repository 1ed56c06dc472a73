// Real reports: the real converter beside this program (as the build ships it), the shipped page
// backgrounds in the resource directory, and the PDF read back with poppler's tools. The pages of the
// seven-card report and the first pages of the two languages' reports are kept as PNG files in
// OV_PDF_PAGES_DIR for a person to look at.

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "recording_app_handle.h"
#include "report_fixture.h"

namespace ov {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string shell_quoted(const fs::path& p) {
  std::string out = "'";
  for (const char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line and gives its standard output; the test fails when it does not exit 0.
std::string output_of(const std::string& command_line) {
  std::string out;
  FILE* pipe = ::popen(command_line.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command_line;
    return out;
  }
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command_line;
  return out;
}

std::string page_text(const fs::path& pdf, int page) {
  return output_of("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                   shell_quoted(pdf) + " -");
}

double mm_to_pt(double mm) { return mm * 72.0 / 25.4; }

// Where a word stands on a page, in points from the sheet's top-left corner.
struct WordBox {
  std::string word;
  double left, top, right, bottom;
};

// Every word on a page, in reading order.
std::vector<WordBox> words_on(const fs::path& pdf, int page) {
  const std::string page_no = std::to_string(page);
  const std::string boxes =
      output_of("pdftotext -bbox -f " + page_no + " -l " + page_no + " " + shell_quoted(pdf) + " -");
  static const std::regex pattern(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::vector<WordBox> words;
  for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), pattern); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    words.push_back({m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
  }
  return words;
}

// The first word on a page that equals `word`.
std::optional<WordBox> word_box(const fs::path& pdf, int page, const std::string& word) {
  for (auto& box : words_on(pdf, page)) {
    if (box.word == word) return box;
  }
  return std::nullopt;
}

// Width and height of a PNG file, from its header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& png) {
  const std::string bytes = testing::read_file(png);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// One row of pdffonts' table: the font's name and its "emb" column ("yes" when the file holds it).
struct FontRow {
  std::string name, embedded;
};

// pdffonts' table: a header, a line of dashes that marks each column's extent, then one row per font.
// Columns are read by those extents, not by blanks, since the type column holds blanks ("CID
// TrueType") and the subset and Unicode columns say "yes" too.
std::vector<FontRow> font_table(const std::string& listing) {
  std::vector<std::string> lines;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 2) return {};
  const std::string& header = lines[0];
  const std::string& dashes = lines[1];
  std::vector<std::pair<std::size_t, std::size_t>> columns;  // start and length
  for (std::size_t at = dashes.find('-'); at != std::string::npos; at = dashes.find('-', at)) {
    const std::size_t end = std::min(dashes.find(' ', at), dashes.size());
    columns.emplace_back(at, end - at);
    at = end;
  }
  const auto cell = [](const std::string& line, std::pair<std::size_t, std::size_t> column) {
    if (column.first >= line.size()) return std::string();
    const std::string text = line.substr(column.first, column.second);
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') + 1 - first);
  };
  std::optional<std::size_t> name_column, emb_column;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (cell(header, columns[i]) == "name") name_column = i;
    if (cell(header, columns[i]) == "emb") emb_column = i;
  }
  if (!name_column || !emb_column) return {};
  std::vector<FontRow> rows;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    rows.push_back({cell(lines[i], columns[*name_column]), cell(lines[i], columns[*emb_column])});
  }
  return rows;
}

// Whether the listing names the face (as a subset, "ABCDEF+Inter-Bold", or whole) embedded in the file.
bool embeds(const std::string& listing, const std::string& face) {
  const auto rows = font_table(listing);
  return std::any_of(rows.begin(), rows.end(), [&](const FontRow& row) {
    const bool named = row.name == face || (row.name.size() > face.size() &&
                                            row.name.compare(row.name.size() - face.size() - 1, std::string::npos,
                                                             "+" + face) == 0);
    return named && row.embedded == "yes";
  });
}

const std::vector<std::string> kTitles = {
    "Ondersteunende gebaren", "Verborgen handen", "Kijkrichting", "Handen aan gezicht",
    "Positie van de benen", "Balans", "Gekruiste armen/handen samengevouwen"};

json seven_dutch_items() {
  return json::array({
      testing::dutch_item(kTitles[0], 0, "Ik gebruikte mijn handen bij elk nieuw punt."),
      testing::dutch_item(kTitles[1], 0, "Er is voor dit onderdeel geen reflectie ingevuld."),
      testing::dutch_item(kTitles[2], 1, "Ik keek te vaak naar mijn dia's in plaats van naar de zaal."),
      testing::dutch_item(kTitles[3], 0, "Er is voor dit onderdeel geen reflectie ingevuld."),
      testing::dutch_item(kTitles[4], 1, "Mijn benen stonden soms gekruist."),
      testing::dutch_item(kTitles[5], 2, "Ik leunde vaak op een been; volgende keer sta ik stevig."),
      testing::dutch_item(kTitles[6], 2, "Armen over elkaar aan het begin."),
  });
}

// The font check reads the "emb" column and matches the whole face name: a face that is listed but not
// embedded (its subset and Unicode columns still saying "yes") or only a face of a longer name does not
// count.
TEST(PdfFontsListing, ReadsTheEmbeddedColumnOfTheNamedFace) {
  const std::string head =
      "name                                 type              encoding         emb sub uni object ID\n"
      "------------------------------------ ----------------- ---------------- --- --- --- ---------\n";
  struct Case {
    const char* row;
    bool embedded;
  };
  const Case cases[] = {
      {"ABCDEF+Inter-Bold                    CID TrueType      Identity-H       yes yes yes      9  0", true},
      {"Inter-Bold                           TrueType          WinAnsi          yes no  no      10  0", true},
      {"Inter-Bold                           CID TrueType      Identity-H       no  yes yes     11  0", false},
      {"ABCDEF+Inter-BoldItalic              CID TrueType      Identity-H       yes yes yes     12  0", false},
      {"ABCDEF+Inter-Black                   CID TrueType      Identity-H       yes yes yes     13  0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(embeds(head + c.row + "\n", "Inter-Bold"), c.embedded) << c.row;
  EXPECT_FALSE(embeds("", "Inter-Bold"));
}

class PdfConversion : public ::testing::Test {
 protected:
  AppHandlePtr app() const { return std::make_shared<testing::RecordingAppHandle>(OV_RUNTIME_DIR); }
  testing::TempFolder out;
  testing::TempFolder temp;
};

TEST_F(PdfConversion, SevenDutchCardsOnTwoA4Pages) {
  const std::string pdf = (out.path() / "Présentatie feedback 7.pdf").string();
  testing::ScopedTmpdir tmpdir(temp.path());
  const auto answer = generate_pdf_task(app(), testing::report_args(pdf, seven_dutch_items()));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(*answer, json(pdf));
  // The document and its folder are gone. (The converter's Qt may leave a runtime folder of its own.)
  EXPECT_TRUE(testing::report_folders_under(temp.path()).empty());

  const std::string info = output_of("pdfinfo " + shell_quoted(pdf));
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+2\\n"))) << info;
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
      << info;

  const std::string page1 = page_text(pdf, 1);
  const std::string page2 = page_text(pdf, 2);
  for (const char* text : {"Presentatie Feedback", "Datum: 13-12-2026", "Duur van de video: 3 min 12 sec"}) {
    EXPECT_NE(page1.find(text), std::string::npos) << text << "\n" << page1;
  }
  for (std::size_t i = 0; i < kTitles.size(); ++i) {
    const std::string& on = i < 3 ? page1 : page2;
    const std::string& off = i < 3 ? page2 : page1;
    EXPECT_NE(on.find(kTitles[i]), std::string::npos) << kTitles[i] << " on page " << (i < 3 ? 1 : 2);
    EXPECT_EQ(off.find(kTitles[i]), std::string::npos) << kTitles[i];
  }
  for (const char* text : {"Jouw Reflectie:", "Dit kan nog iets beter.", "Let op: dit is een verbeterpunt.",
                           "Mijn benen stonden soms gekruist."}) {
    EXPECT_NE(page2.find(text), std::string::npos) << text << "\n" << page2;
  }

  // Each page block fills its sheet at full size: the cards' titles stand 33 mm from the left edge
  // (page padding 20, card offset 3, card padding 10) and the cards 70 mm apart.
  const auto first = word_box(pdf, 1, "Ondersteunende");
  const auto second = word_box(pdf, 1, "Verborgen");
  const auto fourth = word_box(pdf, 2, "Handen");
  ASSERT_TRUE(first && second && fourth);
  EXPECT_NEAR(first->left, mm_to_pt(33), 2.0);
  EXPECT_NEAR(fourth->left, mm_to_pt(33), 2.0);
  EXPECT_NEAR(second->top - first->top, mm_to_pt(70), 2.0);

  fs::create_directories(OV_PDF_PAGES_DIR);
  for (const auto& old : fs::directory_iterator(OV_PDF_PAGES_DIR)) {
    if (old.path().filename().string().starts_with("dutch-7-")) fs::remove(old.path());
  }
  const fs::path prefix = fs::path(OV_PDF_PAGES_DIR) / "dutch-7";
  output_of("pdftoppm -r 60 -png " + shell_quoted(pdf) + " " + shell_quoted(prefix));
  for (const char* page : {"dutch-7-1.png", "dutch-7-2.png"}) {
    const auto [width, height] = png_size(fs::path(OV_PDF_PAGES_DIR) / page);
    EXPECT_EQ(width, 496u) << page;   // 210 mm at 60 dpi
    EXPECT_EQ(height, 702u) << page;  // 297 mm
  }
  EXPECT_FALSE(fs::exists(fs::path(OV_PDF_PAGES_DIR) / "dutch-7-3.png"));
}

TEST_F(PdfConversion, NoCardsGiveOnePage) {
  const std::string pdf = (out.path() / "leeg.pdf").string();
  testing::ScopedTmpdir tmpdir(temp.path());
  const auto answer = generate_pdf_task(app(), testing::report_args(pdf, json::array()));
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  EXPECT_EQ(*answer, json(pdf));
  EXPECT_TRUE(std::regex_search(output_of("pdfinfo " + shell_quoted(pdf)), std::regex("Pages:\\s+1\\n")));
  EXPECT_NE(page_text(pdf, 1).find("Datum: 13-12-2026"), std::string::npos);
  EXPECT_TRUE(testing::report_folders_under(temp.path()).empty());
}

// The report is set in Inter, which the page style asks for, in both languages: the converter embeds
// it, the heading stands on one line above the date line (in a wider bold face the English heading
// broke onto a second line printed over the date), and a reflection's word too long for the card breaks
// at the card's edge.
TEST_F(PdfConversion, HeadingOnOneLineAboveTheDateInInterInBothLanguages) {
  const std::string unbroken = "https://example.org/" + std::string(240, 'x');
  struct Language {
    const char* name;
    json args;
    std::vector<std::string> heading;
    std::string date_label;  // the date line's first word
  };
  json english = testing::report_args("", json::array({{{"title", "Hand gestures"},
                                                          {"content", "This went very well!\n\nYour Reflection:\n" + unbroken},
                                                          {"color", "groen"}}}));
  english["title"] = "Presentation Feedback";
  english["dateLabel"] = "Date";
  english["durationLabel"] = "Video duration";
  english["reflectionLabel"] = "Your Reflection";
  const std::vector<Language> languages = {
      {"English", english, {"Presentation", "Feedback"}, "Date:"},
      {"Dutch", testing::report_args("", json::array({testing::dutch_item(kTitles[0], 0, unbroken)})),
       {"Presentatie", "Feedback"}, "Datum:"},
  };
  testing::ScopedTmpdir tmpdir(temp.path());
  for (auto language : languages) {
    SCOPED_TRACE(language.name);
    const std::string pdf = (out.path() / (std::string(language.name) + ".pdf")).string();
    language.args["path"] = pdf;
    const auto answer = generate_pdf_task(app(), language.args);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;

    const std::string fonts = output_of("pdffonts " + shell_quoted(pdf));
    // The heading's weight 900 and the bold date lines, each embedded.
    for (const char* face : {"Inter-Black", "Inter-Bold"}) {
      EXPECT_TRUE(embeds(fonts, face)) << face << "\n" << fonts;
    }

    const auto words = words_on(pdf, 1);
    const auto first = word_box(pdf, 1, language.heading.front());
    const auto last = word_box(pdf, 1, language.heading.back());
    const auto date = word_box(pdf, 1, language.date_label);
    ASSERT_TRUE(first && last && date);
    EXPECT_NEAR(last->top, first->top, 1.0) << "the heading broke onto a second line";
    EXPECT_LT(std::max(first->bottom, last->bottom), date->top) << "the heading reaches down to the date line";
    // The date line 35 mm below and 13 mm right of the content's corner (page padding 5 mm and 20 mm).
    EXPECT_NEAR(date->left, mm_to_pt(33), 2.0);
    EXPECT_NEAR(date->top, mm_to_pt(40), 3.0);
    // Everything stays on the sheet left of the card's right edge: 20 mm padding, 3 mm offset, 165 mm.
    for (const auto& word : words) EXPECT_LE(word.right, mm_to_pt(188)) << word.word;

    fs::create_directories(OV_PDF_PAGES_DIR);
    const fs::path page = fs::path(OV_PDF_PAGES_DIR) / (std::string(language.name) + "-heading");
    output_of("pdftoppm -r 60 -png -f 1 -l 1 -singlefile " + shell_quoted(pdf) + " " + shell_quoted(page));
  }
}

// Makes an existing file impossible to overwrite, also for root (whom permission bits do not stop):
// read-only, and immutable where the file system supports it. Gives whether the file is now unwritable.
bool make_unwritable(const fs::path& file) {
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (::geteuid() == 0) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      int flags = 0;
      if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      ::close(fd);
    }
  }
  return ::access(file.c_str(), W_OK) != 0;
}

void make_writable(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0) {
    flags &= ~FS_IMMUTABLE_FL;
    (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  ::close(fd);
}

// The converter ends with 0 for every one of these targets although it wrote nothing; the call must
// fail, leave the target as it was, and leave no copy of the report in the temporary folder.
TEST_F(PdfConversion, TargetThatWasNotWrittenIsNoSuccess) {
  const fs::path old_pdf = out.path() / "vorige export.pdf";
  testing::write_file(old_pdf, "%PDF-1.4 the report of last week\n%%EOF\n");
  const fs::path plain = out.path() / "notities.txt";
  testing::write_file(plain, "not a folder");
  fs::create_directories(out.path() / "map.pdf");
  const bool unwritable = make_unwritable(old_pdf);
  struct Case {
    const char* what;
    std::string path;
  };
  std::vector<Case> cases = {
      {"a folder that does not exist", (out.path() / "no such folder" / "rapport.pdf").string()},
      {"a folder given as path", (out.path() / "map.pdf").string()},
      {"a path whose parent is a regular file", (plain / "rapport.pdf").string()},
      {"a device (the full disk)", "/dev/full"},
  };
  // A regular file that nobody, root included, can open for writing.
  if (fs::is_regular_file("/sys/kernel/uevent_seqnum")) cases.push_back({"a read-only system file", "/sys/kernel/uevent_seqnum"});
  if (unwritable) cases.push_back({"an existing PDF that cannot be overwritten", old_pdf.string()});
  testing::ScopedTmpdir tmpdir(temp.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = generate_pdf_task(app(), testing::report_args(c.path, json::array()));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message.rfind("wkhtmltopdf error: ", 0), 0u) << answer.error().message;
    EXPECT_TRUE(answer.error().message.ends_with("the PDF was not written to " + c.path)) << answer.error().message;
    EXPECT_TRUE(testing::report_folders_under(temp.path()).empty());
  }
  EXPECT_EQ(testing::read_file(old_pdf), "%PDF-1.4 the report of last week\n%%EOF\n");
  EXPECT_EQ(testing::read_file(plain), "not a folder");
  make_writable(old_pdf);
  EXPECT_TRUE(unwritable) << "this machine cannot make a file unwritable for this user: that case was not tried";
}

// Over the earlier export, and through a link to it: the file keeps its mode, the link stays a link,
// and nothing else is left in the folder.
TEST_F(PdfConversion, ExportingAgainOverTheSameFileSucceeds) {
  const fs::path pdf = out.path() / "rapport.pdf";
  const fs::path link = out.path() / "laatste.pdf";
  testing::write_file(pdf, "an older export");
  fs::permissions(pdf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(pdf.filename(), link);
  testing::ScopedTmpdir tmpdir(temp.path());
  for (const fs::path& target : {pdf, pdf, link}) {
    SCOPED_TRACE(target);
    const auto answer = generate_pdf_task(app(), testing::report_args(target.string(), json::array()));
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(*answer, json(target.string()));
    EXPECT_EQ(testing::read_file(pdf).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(fs::status(pdf).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testing::names_in(out.path()), (std::set<std::string>{"rapport.pdf", "laatste.pdf"}));
  }
}

}  // namespace
}  // namespace ov
