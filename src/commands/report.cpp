/*
 * Builds the report as a single HTML string with an inline stylesheet, which is then rendered as
 * A4 pages. report_document writes the head and style, then calls append_first_page, append_item
 * for each card, append_second_page once after the third card when more follow, and finally
 * kClosing. The helpers share one rule: each page helper leaves its page, content and
 * feedback-container divs open, so the cards that follow are nested inside them and whatever comes
 * next must close them. The report namespace holds the text helpers these appenders use: escaping,
 * base64 and the bold label.
 */
#include <cstddef>

#include "commands.h"
#include "report_text.h"

namespace ov {
namespace {

// The page style. Every page block is one A4 sheet; the cards stand at fixed heights, three on the
// first page (under the title and the date lines) and up to four on the second.
constexpr std::string_view kStyle = R"css(
        /* Globale stijlen voor de hele pagina */
        html, body {
            margin: 0;
            padding: 0;
            font-family: 'Inter', sans-serif;
            width: 210mm;
            height: 297mm;
            box-sizing: border-box;
        }

        /* De container voor de hele PDF-pagina */
        .pdf-page {
            position: relative;
            width: 210mm;
            min-height: 297mm;
            height: 297mm;
            overflow: hidden;
            padding: 5mm 20mm 20mm 20mm;
            box-sizing: border-box;
        }

        /* De achtergrondafbeelding */
        .pdf-bg {
            position: absolute;
            top: 0;
            left: 0;
            width: 100%;
            height: 100%;
            object-fit: cover;
            z-index: 0;
        }

        /* De container voor de inhoud */
        .content {
            position: relative;
            z-index: 1;
            width: 100%;
            height: 100%;
            box-sizing: border-box;
        }

        /* De hoofdtitel */
        #title {
            position: absolute;
            top: 3mm;
            left: 3mm;
            font-size: 14mm;
            font-weight: 900;
            letter-spacing: -0.04em;
            color: #000000;
            text-align: left;
        }

        /* De info over datum en duur */
        .text-details {
            position: absolute;
            top: 35mm;
            left: 13mm;
            font-weight: bold;
            display: flex;
            flex-direction: column;
            gap: 2mm;
        }

        .text-details p {
            font-size: 18px;
            color: #333;
            margin: 0;
        }

        /* Containers voor feedback-items */
        .feedback-container {
            position: relative;
            width: 100%;
            height: 100%;
        }

        /* Stijl voor feedback-items */
        .feedback-item {
            background: #FFFFFF;
            box-shadow: 0px 4px 21.2px -4px rgba(0, 0, 0, 0.25);
            border-radius: 22px;
            padding: 6mm 10mm;
            width: 165mm;
            min-height: 60mm;
            height: auto;
            box-sizing: border-box;
            position: absolute;
            left: 3mm;
            overflow: hidden;
            border: 1px solid transparent;
            -webkit-print-color-adjust: exact;
        }

        .feedback-item-header {
            line-height: 1;
        }

        /* Posities voor de items op de eerste pagina */
        .pdf-page:nth-child(1) .feedback-item:nth-child(1) { top: 70mm; }
        .pdf-page:nth-child(1) .feedback-item:nth-child(2) { top: 140mm; }
        .pdf-page:nth-child(1) .feedback-item:nth-child(3) { top: 210mm; }

        /* Posities voor de items op de tweede pagina */
        .pdf-page:nth-child(2) .feedback-item:nth-child(1) { top: 1mm; }
        .pdf-page:nth-child(2) .feedback-item:nth-child(2) { top: 70mm; }
        .pdf-page:nth-child(2) .feedback-item:nth-child(3) { top: 140mm; }
        .pdf-page:nth-child(2) .feedback-item:nth-child(4) { top: 210mm; }

        /* Stijl voor de titel en content van de feedback-items */
        .feedback-item-title {
            display: inline-block;
            vertical-align: middle;
            font-size: 16px;
            font-weight: bold;
            margin: 0;
            line-height: 1.2;
            max-width: calc(100% - 25px);
            overflow: hidden;
            text-overflow: ellipsis;
            white-space: nowrap;
        }

        .feedback-item-content {
            font-size: 14px;
            color: #333;
            margin: 0;
            line-height: 1.3;
            white-space: pre-line;
            word-wrap: break-word;
        }

        .score-indicator {
            display: inline-block;
            vertical-align: middle;
            width: 15px;
            height: 15px;
            border-radius: 50%;
            margin-left: 5px;
        }

        .rood { background-color: #FF4D4D; }
        .geel { background-color: #FFC107; }
        .groen { background-color: #4CAF50; }
    )css";

// kHead leaves the style element open, so kStyle has to be appended between it and kHeadEnd, which
// closes the head and opens the body.
constexpr std::string_view kHead =
    R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>Presentatie Feedback</title><style>)";
constexpr std::string_view kHeadEnd = "</style></head><body>";
// Closes the feedback container, content and page divs that the last page helper left open, then
// the body and html.
constexpr std::string_view kClosing = "</div></div></div></body></html>";

// The third card ends page 1; the rest go on page 2.
constexpr std::size_t kItemsOnFirstPage = 3;

// Leaves the feedback container open, so the cards appended next become its children and take the
// nth-child positions set for the first page.
void append_first_page(std::string& doc, const ReportTexts& r, std::string_view background) {
  using report::escape_html;
  doc += "<div class=\"pdf-page\">\n";
  doc += "            <img src=\"data:image/svg+xml;base64,";
  // Appended without escaping; the caller passes base64 text, whose alphabet holds no quote or
  // ampersand.
  doc += background;
  doc += "\" class=\"pdf-bg\" alt=\"\">\n";
  doc += "            <div class=\"content\">\n";
  doc += "                <h1 id=\"title\">" + escape_html(r.title) + "</h1>\n";
  doc += "                <div class=\"text-details\">\n";
  // The label and the value are escaped separately and joined with ": ", so neither can add
  // markup.
  doc += "                    <p>" + escape_html(r.date_label) + ": " + escape_html(r.date) + "</p>\n";
  doc += "                    <p>" + escape_html(r.duration_label) + ": " + escape_html(r.duration) + "</p>\n";
  doc += "                </div>\n";
  doc += "                <div class=\"feedback-container\">";
}

// The card's position comes only from its order among its siblings, through the nth-child rules in
// kStyle.
void append_item(std::string& doc, const FeedbackItem& item, std::string_view reflection_label) {
  using report::escape_html;
  doc += "\n            <div class=\"feedback-item\">";
  doc += "\n                <div class=\"feedback-item-header\">";
  doc += "\n                    <h3 class=\"feedback-item-title\">" + escape_html(item.title) + "</h3>";
  // The colour value becomes a second class name; kStyle gives a fill only to rood, geel and
  // groen.
  doc += "\n                    <div class=\"score-indicator " + escape_html(item.color) + "\"></div>";
  doc += "\n                </div>";
  // Not escaped again here, because bold_reflection_label already escapes every piece except the
  // bold tags it adds.
  doc += "\n                <div class=\"feedback-item-content\">" +
         report::bold_reflection_label(item.content, reflection_label) + "</div>";
  doc += "\n            </div>";
  doc += "\n            ";
}

// Closes the three divs of the first page and opens the second page's three, so the cards that
// follow count from nth-child(1) again.
void append_second_page(std::string& doc, std::string_view background) {
  doc += "</div></div></div>";
  doc += "<div class=\"pdf-page\"><img src=\"data:image/svg+xml;base64,";
  doc += background;
  doc += "\" class=\"pdf-bg\" alt=\"\"><div class=\"content\"><div class=\"feedback-container\">";
}

}  // namespace

namespace report {

// Three input bytes become four characters, and a one- or two-byte tail is padded to four. For
// example, the single byte 0x4D gives n = 0x4D0000, indices 19 and 16, and so "TQ==".
std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // This is the exact output length: 4 bytes reserve (6 / 3) * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // rest is 0, 1 or 2; with 0 the output carries no padding.
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // Two leftover bytes give three characters and one "="; one leftover byte gives two characters
    // and "==".
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string escape_html(std::string_view text) {
  std::string out;
  // This is only a lower bound; each escaped character adds four or five bytes.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // Every other byte is copied as it is, so multi-byte UTF-8 sequences pass through whole.
      default: out += c;
    }
  }
  return out;
}

// With the label "Tip", the content "Tip: a<b" matches at 0, so the output is "<b>Tip:</b>"
// followed by " a&lt;b", and from becomes 4. An empty content yields an empty string.
std::string bold_reflection_label(std::string_view content, std::string_view label) {
  // The label is looked for in the text as written, and each piece is escaped on its own, so a
  // match can never begin or end inside a character reference.
  const std::string pattern = std::string(label) + ":";
  const std::string bold = "<b>" + escape_html(label) + ":</b>";
  std::string out;
  std::size_t from = 0;
  // The search resumes after the end of the previous match, so matches cannot overlap. Without a
  // match, the whole content is escaped in one piece.
  for (std::size_t at = content.find(pattern); at != std::string_view::npos; at = content.find(pattern, from)) {
    out += escape_html(content.substr(from, at - from));
    out += bold;
    from = at + pattern.size();
  }
  out += escape_html(content.substr(from));
  return out;
}

}  // namespace report

// With five items, items 0–2 go on page one, the page break follows item 2, and items 3–4 go on
// page two. With three or fewer items, only one page is written.
std::string report_document(const ReportTexts& report, std::string_view background1_base64,
                            std::string_view background2_base64) {
  std::string doc;
  // The 4096 bytes and 512 per card are estimates; a longer text only causes the string to grow
  // again.
  doc.reserve(kHead.size() + kStyle.size() + background1_base64.size() + background2_base64.size() + 4096 +
              report.items.size() * 512);
  doc += kHead;
  doc += kStyle;
  doc += kHeadEnd;
  append_first_page(doc, report, background1_base64);
  for (std::size_t i = 0; i < report.items.size(); ++i) {
    append_item(doc, report.items[i], report.reflection_label);
    // i + 1 == 3 marks the third card. The size check skips the empty second page when exactly
    // three items exist.
    if (i + 1 == kItemsOnFirstPage && report.items.size() > kItemsOnFirstPage) {
      append_second_page(doc, background2_base64);
    }
  }
  doc += kClosing;
  return doc;
}

}  // namespace ov
