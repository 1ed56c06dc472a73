#pragma once
// The command "generate_pdf": the feedback report of one presentation as a PDF file, printed by the
// converter "wkhtmltopdf" from an HTML document that report_document builds.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_handle.h"
#include "result.h"

namespace ov {

// One card of the report.
struct FeedbackItem {
  std::string title;
  std::string content;
  std::string color;  // "groen", "geel", "rood" have a colour in the page style; other words none
};

// The texts of one report, as the page sends them.
struct ReportTexts {
  std::string title;
  std::string date;
  std::string duration;
  std::vector<FeedbackItem> items;
  std::string date_label;
  std::string duration_label;
  std::string reflection_label;
};

// The report's HTML document. The backgrounds come as base64 text; the second is used only when
// there are four or more items. Every text is inserted HTML-escaped; in each item's content every
// occurrence of the reflection label followed by ":" is set bold.
std::string report_document(const ReportTexts& report, std::string_view background1_base64,
                            std::string_view background2_base64);

// Writes the report to `path` through the converter and gives `path`, or the error text.
// Blocks until the converter has ended; call it on a worker thread.
Result<std::string> generate_pdf(const AppHandlePtr& app, const std::string& path, ReportTexts report);

// The task body of "generate_pdf": reads the arguments from the invoke's JSON object, runs
// generate_pdf, and gives the JSON string of the path, or an Error whose message is the rejection
// text (an argument error in the shell's wording, or generate_pdf's error text). Blocking; the task
// runtime runs it on a worker thread. Safe from any thread.
Result<nlohmann::json> generate_pdf_task(const AppHandlePtr& app, const nlohmann::json& args);

}  // namespace ov
