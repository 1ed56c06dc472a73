// The report document, compared byte for byte with texts built here from the page's layout tables.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "commands.h"
#include "report_fixture.h"
#include "report_text.h"

namespace ov {
namespace {

// Builds the indentation for expected_style and indented; every indent in their tables is a
// multiple of four (0, 4, 8, 12, 16, 20).
std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Puts the separator only between entries, so the result never starts or ends with it: an empty
// vector gives an empty string and one entry comes back unchanged. Both expected texts rely on
// this to end without a newline, which the by-count test checks on the document's last character.
std::string join(const std::vector<std::string>& lines, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += separator;
    out += lines[i];
  }
  return out;
}

// ---- The page style, from its table of blocks ----

struct Rule {
  // One CSS rule: its selector, then its declarations in written order, each carrying its own
  // semicolon.
  std::string selector;
  std::vector<std::string> declarations;
};
// A group of rules printed together. A multi-line rule puts its selector and brace at eight spaces
// and its declarations at twelve. A one-line rule shows only its first declaration.
struct Block {
  std::string comment;  // empty: no comment line
  std::vector<Rule> rules;
  bool one_line = false;  // a group of one-line rules
};

// The sheet as sixteen blocks in document order. StyleIsTheFixedSheetOf4130Bytes pins both the
// count and the printed length, so any added, dropped or reworded declaration here breaks the byte
// comparisons until the document's own style changes the same way.
std::vector<Block> style_blocks() {
  return {
      {"/* Globale stijlen voor de hele pagina */",
       {{"html, body",
         {"margin: 0;", "padding: 0;", "font-family: 'Inter', sans-serif;", "width: 210mm;", "height: 297mm;",
          "box-sizing: border-box;"}}}},
      {"/* De container voor de hele PDF-pagina */",
       {{".pdf-page",
         {"position: relative;", "width: 210mm;", "min-height: 297mm;", "height: 297mm;", "overflow: hidden;",
          "padding: 5mm 20mm 20mm 20mm;", "box-sizing: border-box;"}}}},
      {"/* De achtergrondafbeelding */",
       {{".pdf-bg",
         {"position: absolute;", "top: 0;", "left: 0;", "width: 100%;", "height: 100%;", "object-fit: cover;",
          "z-index: 0;"}}}},
      {"/* De container voor de inhoud */",
       {{".content",
         {"position: relative;", "z-index: 1;", "width: 100%;", "height: 100%;", "box-sizing: border-box;"}}}},
      {"/* De hoofdtitel */",
       {{"#title",
         {"position: absolute;", "top: 3mm;", "left: 3mm;", "font-size: 14mm;", "font-weight: 900;",
          "letter-spacing: -0.04em;", "color: #000000;", "text-align: left;"}}}},
      {"/* De info over datum en duur */",
       {{".text-details",
         {"position: absolute;", "top: 35mm;", "left: 13mm;", "font-weight: bold;", "display: flex;",
          "flex-direction: column;", "gap: 2mm;"}}}},
      {"", {{".text-details p", {"font-size: 18px;", "color: #333;", "margin: 0;"}}}},
      {"/* Containers voor feedback-items */",
       {{".feedback-container", {"position: relative;", "width: 100%;", "height: 100%;"}}}},
      {"/* Stijl voor feedback-items */",
       {{".feedback-item",
         {"background: #FFFFFF;", "box-shadow: 0px 4px 21.2px -4px rgba(0, 0, 0, 0.25);", "border-radius: 22px;",
          "padding: 6mm 10mm;", "width: 165mm;", "min-height: 60mm;", "height: auto;", "box-sizing: border-box;",
          "position: absolute;", "left: 3mm;", "overflow: hidden;", "border: 1px solid transparent;",
          "-webkit-print-color-adjust: exact;"}}}},
      {"", {{".feedback-item-header", {"line-height: 1;"}}}},
      {"/* Posities voor de items op de eerste pagina */",
       {{".pdf-page:nth-child(1) .feedback-item:nth-child(1)", {"top: 70mm;"}},
        {".pdf-page:nth-child(1) .feedback-item:nth-child(2)", {"top: 140mm;"}},
        {".pdf-page:nth-child(1) .feedback-item:nth-child(3)", {"top: 210mm;"}}},
       true},
      {"/* Posities voor de items op de tweede pagina */",
       {{".pdf-page:nth-child(2) .feedback-item:nth-child(1)", {"top: 1mm;"}},
        {".pdf-page:nth-child(2) .feedback-item:nth-child(2)", {"top: 70mm;"}},
        {".pdf-page:nth-child(2) .feedback-item:nth-child(3)", {"top: 140mm;"}},
        {".pdf-page:nth-child(2) .feedback-item:nth-child(4)", {"top: 210mm;"}}},
       true},
      {"/* Stijl voor de titel en content van de feedback-items */",
       {{".feedback-item-title",
         {"display: inline-block;", "vertical-align: middle;", "font-size: 16px;", "font-weight: bold;",
          "margin: 0;", "line-height: 1.2;", "max-width: calc(100% - 25px);", "overflow: hidden;",
          "text-overflow: ellipsis;", "white-space: nowrap;"}}}},
      {"",
       {{".feedback-item-content",
         {"font-size: 14px;", "color: #333;", "margin: 0;", "line-height: 1.3;", "white-space: pre-line;",
          "word-wrap: break-word;"}}}},
      {"",
       {{".score-indicator",
         {"display: inline-block;", "vertical-align: middle;", "width: 15px;", "height: 15px;",
          "border-radius: 50%;", "margin-left: 5px;"}}}},
      {"",
       {{".rood", {"background-color: #FF4D4D;"}},
        {".geel", {"background-color: #FFC107;"}},
        {".groen", {"background-color: #4CAF50;"}}},
       true},
  };
}

// An empty line, the blocks with an empty line between each two, then a line of four spaces.
std::string expected_style() {
  // The empty first entry makes the joined text open with a newline right after the style tag.
  std::vector<std::string> lines{""};
  const auto blocks = style_blocks();
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    // Blank line between two blocks but not before the first, since join supplies the newlines.
    if (b > 0) lines.emplace_back("");
    // A block with an empty comment, such as the one for .text-details p, follows the previous
    // block after only the blank line.
    if (!blocks[b].comment.empty()) lines.push_back(spaces(8) + blocks[b].comment);
    for (const auto& rule : blocks[b].rules) {
      // One-line rules print declarations.at(0) alone, and at throws if such a rule has no
      // declaration.
      if (blocks[b].one_line) {
        lines.push_back(spaces(8) + rule.selector + " { " + rule.declarations.at(0) + " }");
        continue;
      }
      lines.push_back(spaces(8) + rule.selector + " {");
      for (const auto& d : rule.declarations) lines.push_back(spaces(12) + d);
      lines.push_back(spaces(8) + "}");
    }
  }
  // The last line is four spaces with no newline after it; this is what stands just before
  // </style>.
  lines.push_back(spaces(4));
  return join(lines, "\n");
}

// ---- The rest of the document, from its line tables ----

using Lines = std::vector<std::pair<int, std::string>>;  // indent, text

// Prefixes each text with its indent and joins with newlines, leaving no trailing newline; an
// entry with empty text becomes a line of spaces only.
std::string indented(const Lines& lines) {
  std::vector<std::string> out;
  for (const auto& [indent, text] : lines) out.push_back(spaces(indent) + text);
  return join(out, "\n");
}

// A card as the document should hold it; content is given already escaped and labelled, so the
// comparison does no escaping of its own.
struct ExpectedItem {
  std::string title;
  std::string color;
  std::string content;  // as the document holds it
};

// Opens the head and style, then page one with background, heading and date lines, then appends
// each card. After the third card, when there are at least four, it closes page one's container,
// content and page and opens page two with bg2 and no heading. The final closing ends whichever
// page is open, so 0 or 3 cards give one page and 4 or 7 give two.
std::string expected_document(const std::string& bg1, const std::string& bg2, const std::vector<ExpectedItem>& items,
                              const std::string& title = "Presentatie Feedback") {
  // The head's title stays "Presentatie Feedback" even when the title argument changes the h1, as
  // LabelInTitlesIsLeftAlone expects.
  std::string doc =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Presentatie Feedback</title><style>";
  doc += expected_style();
  doc += "</style></head><body>";
  // Page one's lines follow <body> with no newline in between; each card below starts with its own
  // newline.
  doc += indented({{0, "<div class=\"pdf-page\">"},
                   {12, "<img src=\"data:image/svg+xml;base64," + bg1 + "\" class=\"pdf-bg\" alt=\"\">"},
                   {12, "<div class=\"content\">"},
                   {16, "<h1 id=\"title\">" + title + "</h1>"},
                   {16, "<div class=\"text-details\">"},
                   {20, "<p>Datum: 13-12-2026</p>"},
                   {20, "<p>Duur van de video: 3 min 12 sec</p>"},
                   {16, "</div>"},
                   {16, "<div class=\"feedback-container\">"}});
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The trailing empty entry at indent 12 makes every card end with a newline and twelve spaces
    // before the next card or the closing tags.
    doc += "\n" + indented({{12, "<div class=\"feedback-item\">"},
                            {16, "<div class=\"feedback-item-header\">"},
                            {20, "<h3 class=\"feedback-item-title\">" + items[i].title + "</h3>"},
                            {20, "<div class=\"score-indicator " + items[i].color + "\"></div>"},
                            {16, "</div>"},
                            {16, "<div class=\"feedback-item-content\">" + items[i].content + "</div>"},
                            {12, "</div>"},
                            {12, ""}});
    // i == 2 is the third card, so seven cards split three and four, matching the three top
    // positions on page one and the four on page two in the style.
    if (i == 2 && items.size() >= 4) {
      doc += "</div></div></div><div class=\"pdf-page\"><img src=\"data:image/svg+xml;base64," + bg2 +
             "\" class=\"pdf-bg\" alt=\"\"><div class=\"content\"><div class=\"feedback-container\">";
    }
  }
  // Closes container, content and page, then body and html, with nothing after.
  doc += "</div></div></div></body></html>";
  return doc;
}

// ---- Fixtures ----

const std::string kBg1 = "PHN2ZyBpZD0iZWVuIi8+";
// The tests only look at where each of these two strings occurs in the document, never at what
// they hold.
const std::string kBg2 = "PHN2ZyBpZD0idHdlZSIvPg==";

using testing::dutch_report;

// A card's parts: the report content is head, a blank line, the label line "Jouw Reflectie:" and
// the reflection.
struct Card {
  std::string title;
  std::string color;
  std::string head;
  std::string reflection;
};

// Seven cards, one for each position the style provides. The fifth has an empty head, so its
// content opens with two newlines. Its colour grijs is not among the style's classes, but the
// document is expected to carry it unchanged.
const std::vector<Card> kCards = {
    {"Ondersteunende gebaren", "groen", "Dit ging erg goed!", "Ik gebruikte mijn handen bij elk punt."},
    {"Verborgen handen", "groen", "Dit ging erg goed!", "Er is voor dit onderdeel geen reflectie ingevuld."},
    {"Kijkrichting", "geel", "Dit kan nog iets beter.", "Ik keek te vaak naar het scherm."},
    {"Balans", "rood", "Let op: dit is een verbeterpunt.", "Ik stond op een been."},
    {"Handen aan gezicht", "grijs", "", "Geen idee."},
    {"Positie van de benen", "geel", "Dit kan nog iets beter.", "Mijn benen\n\nstonden gekruist."},
    {"Gekruiste armen/handen samengevouwen", "rood", "Let op: dit is een verbeterpunt.", "Armen over elkaar."},
};

// The parameter is how many cards of kCards, taken from the front, go into the report.
class ReportDocumentByCount : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReportDocumentByCount, MatchesTheLayoutByteForByte) {
  const std::size_t count = GetParam();
  // dutch_report supplies the fixed texts that expected_document writes as literals: the Dutch
  // title, date 13-12-2026 and duration 3 min 12 sec.
  ReportTexts report = dutch_report();
  std::vector<ExpectedItem> expected;
  for (std::size_t i = 0; i < count; ++i) {
    const Card& c = kCards[i];
    // Report items are title, content, colour, while ExpectedItem is title, colour, content.
    report.items.push_back({c.title, c.head + "\n\nJouw Reflectie:\n" + c.reflection, c.color});
    // Only the label and its colon are wrapped in <b>; nothing else in these cards needs escaping.
    expected.push_back({c.title, c.color, c.head + "\n\n<b>Jouw Reflectie:</b>\n" + c.reflection});
  }
  const std::string doc = report_document(report, kBg1, kBg2);
  EXPECT_EQ(doc, expected_document(kBg1, kBg2, expected));
  EXPECT_NE(doc.back(), '\n');
  // The second background appears exactly when there is a second page.
  EXPECT_EQ(doc.find(kBg2) != std::string::npos, count >= 4);
  // Equal first and last positions mean the first background appears only once, even when a second
  // page exists.
  EXPECT_EQ(doc.find(kBg1), doc.rfind(kBg1));
}

// Cases are named like 4_items. 0 and 3 stay on one page, 4 is the smallest count with a second
// page, and 7 fills both.
INSTANTIATE_TEST_SUITE_P(Counts, ReportDocumentByCount, ::testing::Values(0, 3, 4, 7),
                         [](const auto& p) { return std::to_string(p.param) + "_items"; });

TEST(ReportDocument, StyleIsTheFixedSheetOf4130Bytes) {
  const std::string style = expected_style();
  // Checked before the document comparison, so a changed table shows up here as a plain size
  // mismatch.
  ASSERT_EQ(style.size(), 4130u);
  ASSERT_EQ(style_blocks().size(), 16u);
  const std::string doc = report_document(dutch_report(), kBg1, kBg2);
  const std::string head = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Presentatie Feedback</title><style>)";
  ASSERT_EQ(doc.compare(0, head.size(), head), 0);
  // The style must follow the head directly; 21 is the length of "</style></head><body>".
  EXPECT_EQ(doc.substr(head.size(), style.size()), style);
  EXPECT_EQ(doc.substr(head.size() + style.size(), 21), "</style></head><body>");
}

TEST(ReportDocument, IsTheSameOnEveryCall) {
  ReportTexts report = dutch_report();
  // Four items force a second page, so the page break and both backgrounds are part of both calls.
  report.items = {{"a", "b", "groen"}, {"c", "d", "rood"}, {"e", "f", "geel"}, {"g", "h", "grijs"}};
  EXPECT_EQ(report_document(report, kBg1, kBg2), report_document(report, kBg1, kBg2));
}

// ---- The reflection label and escaping ----

struct LabelCase {
  const char* name;
  std::string label;
  std::string content;
  std::string expected;  // the content as the document holds it
};

class ReflectionLabel : public ::testing::TestWithParam<LabelCase> {};

// Checks only that the content line occurs somewhere; on failure it prints the document from the
// first content div on.
TEST_P(ReflectionLabel, IsSetBoldInTheContent) {
  const LabelCase& c = GetParam();
  ReportTexts report = dutch_report();
  report.reflection_label = c.label;
  report.items = {{"Balans", c.content, "rood"}};
  const std::string doc = report_document(report, kBg1, kBg2);
  const std::string line = "<div class=\"feedback-item-content\">" + c.expected + "</div>";
  EXPECT_NE(doc.find(line), std::string::npos) << doc.substr(doc.find("feedback-item-content\">"));
}

// The rules shown: label plus colon goes bold at each occurrence, scanning left to right without
// overlap. Matching runs on the text as written, not on its escaped form. Bold markup put in is
// not searched again, and an empty label wraps every colon. For example, label "aa" in "aaa:"
// first matches "aa:" at offset 1, giving "a<b>aa:</b>".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReflectionLabel,
    ::testing::Values(
        LabelCase{"Absent", "Jouw Reflectie", "Dit ging erg goed!\nGeen label hier.",
                  "Dit ging erg goed!\nGeen label hier."},
        LabelCase{"WithoutColon", "Jouw Reflectie", "Jouw Reflectie\nJouw Reflectie :", "Jouw Reflectie\nJouw Reflectie :"},
        LabelCase{"Present", "Jouw Reflectie", "Dit kan nog iets beter.\n\nJouw Reflectie:\nIk sprak te snel.",
                  "Dit kan nog iets beter.\n\n<b>Jouw Reflectie:</b>\nIk sprak te snel."},
        LabelCase{"EveryOccurrence", "Jouw Reflectie", "Jouw Reflectie: een. Jouw Reflectie:: twee",
                  "<b>Jouw Reflectie:</b> een. <b>Jouw Reflectie:</b>: twee"},
        LabelCase{"EmptyLabelWrapsEveryColon", "", "Let op: dit is een verbeterpunt.\n\nJouw Reflectie:\nx",
                  "Let op<b>:</b> dit is een verbeterpunt.\n\nJouw Reflectie<b>:</b>\nx"},
        LabelCase{"LeftToRightWithoutOverlap", "a:a", "a:a:a:a:", "<b>a:a:</b><b>a:a:</b>"},
        LabelCase{"MatchStartsLate", "aa", "aaa:", "a<b>aa:</b>"},
        LabelCase{"InsertedTextNotSearchedAgain", "b", "b:b", "<b>b:</b>b"},
        LabelCase{"LabelWithMarkupIsEscapedInsideTheBold", "<i>R</i>", "<i>R</i>: ja",
                  "<b>&lt;i&gt;R&lt;/i&gt;:</b> ja"},
        // "lt;:" occurs in the escaped text "&lt;:" but not in the text as written.
        LabelCase{"NoMatchInsideACharacterReference", "lt;", "<:", "&lt;:"},
        LabelCase{"ReflectionMarkupShowsAsText", "Jouw Reflectie",
                  "Jouw Reflectie:\n<img src=\"file:///etc/passwd\"> & 'x'",
                  "<b>Jouw Reflectie:</b>\n&lt;img src=&quot;file:///etc/passwd&quot;&gt; &amp; &#39;x&#39;"}),
    [](const auto& p) { return std::string(p.param.name); });

// Only item content gets the bold label; the report title and card titles keep it as plain text.
TEST(ReportDocument, LabelInTitlesIsLeftAlone) {
  ReportTexts report = dutch_report();
  report.title = "Jouw Reflectie: titel";
  report.items = {{"Jouw Reflectie: kaart", "Jouw Reflectie:\nx", "groen"}};
  const std::vector<ExpectedItem> expected = {{"Jouw Reflectie: kaart", "groen", "<b>Jouw Reflectie:</b>\nx"}};
  EXPECT_EQ(report_document(report, kBg1, kBg2), expected_document(kBg1, kBg2, expected, "Jouw Reflectie: titel"));
}

// Starts from a default ReportTexts, so every text field is set here. It also shows each detail
// line is label, colon, space, value.
TEST(ReportDocument, EveryTextValueIsEscaped) {
  ReportTexts report;
  report.title = "<script>x</script>";
  report.date_label = "D&D";
  report.date = "\"13\"";
  report.duration_label = "'d'";
  report.duration = "1 > 0";
  report.reflection_label = "R";
  report.items = {{"<iframe src=\"file:///etc/passwd\">", "a & b", "groen\" onload=\"x"}};
  const std::string doc = report_document(report, kBg1, kBg2);
  EXPECT_NE(doc.find("<h1 id=\"title\">&lt;script&gt;x&lt;/script&gt;</h1>"), std::string::npos);
  // Example: date label D&D and date "13" in quotes give <p>D&amp;D: &quot;13&quot;</p>.
  EXPECT_NE(doc.find("<p>D&amp;D: &quot;13&quot;</p>"), std::string::npos);
  EXPECT_NE(doc.find("<p>&#39;d&#39;: 1 &gt; 0</p>"), std::string::npos);
  EXPECT_NE(doc.find("<h3 class=\"feedback-item-title\">&lt;iframe src=&quot;file:///etc/passwd&quot;&gt;</h3>"),
            std::string::npos);
  // The quote in the colour becomes &quot;, so it cannot close the class attribute.
  EXPECT_NE(doc.find("<div class=\"score-indicator groen&quot; onload=&quot;x\"></div>"), std::string::npos);
  EXPECT_NE(doc.find("<div class=\"feedback-item-content\">a &amp; b</div>"), std::string::npos);
  EXPECT_EQ(doc.find("<script>"), std::string::npos);
  EXPECT_EQ(doc.find("<iframe"), std::string::npos);
}

// Apart from escaping, the colour goes into the class attribute as given, so a space yields two
// classes.
TEST(ReportDocument, ColourWithASpaceGivesTwoClasses) {
  ReportTexts report = dutch_report();
  report.items = {{"t", "c", "rood geel"}};
  EXPECT_NE(report_document(report, kBg1, kBg2).find("<div class=\"score-indicator rood geel\"></div>"),
            std::string::npos);
}

// ---- Base64 (RFC 4648, section 10) ----

TEST(Base64, EncodesTheStandardVectors) {
  // Lengths 1 to 6 cover every remainder mod 3: one leftover byte gives two '=', two give one,
  // none gives no padding.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(report::base64_encode(bytes), encoded) << plain;
  }
}

TEST(Base64, UsesPlusAndSlashAndNoLineBreaks) {
  // 300 bytes counting down from 255 is a multiple of 3, so 400 characters with no padding; one
  // unbroken line shows no line breaks are inserted.
  std::vector<std::uint8_t> bytes(300);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(255 - i % 256);
  const std::string text = report::base64_encode(bytes);
  EXPECT_EQ(text.size(), 400u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.substr(0, 8), "//79/Pv6");  // ff fe fd fc fb fa
  // High byte values give 6-bit groups of 62, which this alphabet writes as '+', not '-'.
  EXPECT_NE(text.find('+'), std::string::npos);
}

}  // namespace
}  // namespace ov
