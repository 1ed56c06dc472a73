// "generate_pdf" arguments: read in order, each failure answered with the shell's argument error.
// The resource directory of these calls holds no backgrounds, so a call whose arguments were all read
// ends at the background check, before anything is written or started.

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "commands.h"
#include "recording_app_handle.h"
#include "report_fixture.h"

namespace ov {
namespace {

using nlohmann::json;

// One rejected argument set: name becomes the test name, change edits a valid set in place, and
// expected is compared whole, not as a prefix.
struct ArgCase {
  const char* name;
  std::function<void(json&)> change;
  std::string expected;  // the whole rejection text
};

// Builds the shell's argument error, e.g. arg_error("path", "x") gives "invalid args `path` for
// command `generate_pdf`: x".
std::string arg_error(const std::string& key, const std::string& detail) {
  return "invalid args `" + key + "` for command `generate_pdf`: " + detail;
}

// An absent key names itself twice: once as the offending key and once in the detail, e.g. "...
// `title` ...: command generate_pdf missing required key title".
std::string missing(const std::string& key) {
  return arg_error(key, "command generate_pdf missing required key " + key);
}

std::string bad_items(const std::string& detail) { return arg_error("feedbackItems", detail); }

// Holds both card forms the command accepts, the keyed object and a bare array of three texts, so
// each change starts from a set that reads in full.
json valid_items() {
  return json::array({testing::dutch_item("Balans", 2, "x"), json::array({"Kijkrichting", "inhoud", "geel"})});
}

// Each case gets fresh folders; resources stays empty, so a set that reads in full would fail at
// the background check instead of the expected argument error.
class GeneratePdfArgs : public ::testing::TestWithParam<ArgCase> {
 protected:
  testing::TempFolder resources;
  testing::TempFolder temp;
};

TEST_P(GeneratePdfArgs, RejectsWithTheArgumentError) {
  // The target lies inside temp, and the temporary folder is pointed there too, so a written
  // document or PDF would both show up in the is_empty check below.
  json args = testing::report_args((temp.path() / "out.pdf").string(), valid_items());
  // The change is applied before the call, so a case may also replace the whole set, as the null
  // case does.
  GetParam().change(args);
  testing::ScopedTmpdir tmpdir(temp.path());
  auto app = std::make_shared<testing::RecordingAppHandle>(resources.path());
  const auto answer = generate_pdf_task(app, args);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error().message, GetParam().expected);
  // A rejected argument must stop the call before the document folder is made, not after.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "nothing may be written for a rejected call";
}

// Prefix of the error for a missing first background; the full path of the file follows it.
const std::string kBackgroundMissing = "background.svg not found at ";

// The last argument names each case after its name field, so those names must be unique and valid
// as test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratePdfArgs,
    ::testing::Values(
        // Missing keys, and the order in which the arguments are read.
        ArgCase{"MissingPath", [](json& a) { a.erase("path"); }, missing("path")},
        ArgCase{"MissingTitle", [](json& a) { a.erase("title"); }, missing("title")},
        ArgCase{"MissingDate", [](json& a) { a.erase("date"); }, missing("date")},
        ArgCase{"MissingDuration", [](json& a) { a.erase("duration"); }, missing("duration")},
        ArgCase{"MissingItems", [](json& a) { a.erase("feedbackItems"); }, missing("feedbackItems")},
        ArgCase{"MissingDateLabel", [](json& a) { a.erase("dateLabel"); }, missing("dateLabel")},
        ArgCase{"MissingDurationLabel", [](json& a) { a.erase("durationLabel"); }, missing("durationLabel")},
        ArgCase{"MissingReflectionLabel", [](json& a) { a.erase("reflectionLabel"); }, missing("reflectionLabel")},
        ArgCase{"FirstOffenceInReadingOrder",
                [](json& a) {
                  // Three faults at once: feedbackItems is read before dateLabel and
                  // reflectionLabel, so only its type error is reported and reading stops there.
                  a.erase("dateLabel");
                  a["feedbackItems"] = 3;
                  a["reflectionLabel"] = false;
                },
                bad_items("invalid type: integer `3`, expected a sequence")},
        ArgCase{"NotAnObjectMissesEveryKey", [](json& a) { a = nullptr; }, missing("path")},
        // Texts accept JSON strings only.
        ArgCase{"PathNumber", [](json& a) { a["path"] = 5; }, arg_error("path", "invalid type: integer `5`, expected a string")},
        ArgCase{"TitleNull", [](json& a) { a["title"] = nullptr; }, arg_error("title", "invalid type: null, expected a string")},
        ArgCase{"DateBoolean", [](json& a) { a["date"] = true; },
                arg_error("date", "invalid type: boolean `true`, expected a string")},
        ArgCase{"DurationFloat", [](json& a) { a["duration"] = 1.5; },
                arg_error("duration", "invalid type: floating point `1.5`, expected a string")},
        ArgCase{"DateLabelArray", [](json& a) { a["dateLabel"] = json::array({"Datum"}); },
                arg_error("dateLabel", "invalid type: sequence, expected a string")},
        ArgCase{"DurationLabelObject", [](json& a) { a["durationLabel"] = json::object(); },
                arg_error("durationLabel", "invalid type: map, expected a string")},
        ArgCase{"ReflectionLabelNegative", [](json& a) { a["reflectionLabel"] = -3; },
                arg_error("reflectionLabel", "invalid type: integer `-3`, expected a string")},
        // The list of cards.
        ArgCase{"ItemsObject", [](json& a) { a["feedbackItems"] = json::object(); },
                bad_items("invalid type: map, expected a sequence")},
        ArgCase{"ItemsString", [](json& a) { a["feedbackItems"] = "x\"y"; },
                bad_items("invalid type: string \"x\\\"y\", expected a sequence")},
        ArgCase{"ItemString", [](json& a) { a["feedbackItems"] = json::array({"Balans"}); },
                bad_items("invalid type: string \"Balans\", expected struct FeedbackItem")},
        ArgCase{"ItemNumber", [](json& a) { a["feedbackItems"] = json::array({7}); },
                bad_items("invalid type: integer `7`, expected struct FeedbackItem")},
        ArgCase{"ItemBoolean", [](json& a) { a["feedbackItems"] = json::array({false}); },
                bad_items("invalid type: boolean `false`, expected struct FeedbackItem")},
        ArgCase{"ItemNull", [](json& a) { a["feedbackItems"] = json::array({nullptr}); },
                bad_items("invalid type: null, expected struct FeedbackItem")},
        ArgCase{"ItemArrayOfTwo", [](json& a) { a["feedbackItems"] = json::array({json::array({"t", "c"})}); },
                bad_items("invalid length 2, expected struct FeedbackItem with 3 elements")},
        ArgCase{"ItemArrayEmpty", [](json& a) { a["feedbackItems"] = json::array({json::array()}); },
                bad_items("invalid length 0, expected struct FeedbackItem with 3 elements")},
        ArgCase{"ItemArrayOfFour",
                [](json& a) { a["feedbackItems"] = json::array({json::array({"t", "c", "groen", "x"})}); },
                bad_items("invalid length 4, expected fewer elements in array")},
        ArgCase{"ItemArrayEntryNotText",
                [](json& a) { a["feedbackItems"] = json::array({json::array({"t", 1, "groen"})}); },
                bad_items("invalid type: integer `1`, expected a string")},
        ArgCase{"ItemColourNumber",
                [](json& a) { a["feedbackItems"][0]["color"] = 2; },
                bad_items("invalid type: integer `2`, expected a string")},
        ArgCase{"ItemContentNull",
                [](json& a) { a["feedbackItems"][0]["content"] = nullptr; },
                bad_items("invalid type: null, expected a string")},
        ArgCase{"ItemWithoutTitle", [](json& a) { a["feedbackItems"][0].erase("title"); },
                bad_items("missing field `title`")},
        ArgCase{"ItemWithoutContent", [](json& a) { a["feedbackItems"][0].erase("content"); },
                bad_items("missing field `content`")},
        ArgCase{"ItemWithoutColorOrTitle",
                [](json& a) {
                  // With both fields gone only title is reported, so title is checked before
                  // color.
                  a["feedbackItems"][0].erase("color");
                  a["feedbackItems"][0].erase("title");
                },
                bad_items("missing field `title`")},
        ArgCase{"ReadingStopsAtTheFirstBadItem",
                [](json& a) { a["feedbackItems"] = json::array({json::array({"t", "c", "groen"}), json::array({"t"}), 5}); },
                bad_items("invalid length 1, expected struct FeedbackItem with 3 elements")}),
    [](const auto& p) { return std::string(p.param.name); });

// Accepted forms: all arguments read, so the call goes on to the background check.
struct AcceptedCase {
  // No expected text: every accepted form ends with the same background error.
  const char* name;
  std::function<void(json&)> change;
};

// No fixture members; each test makes its own empty resource folder.
class GeneratePdfArgsAccepted : public ::testing::TestWithParam<AcceptedCase> {};

// The call ends at the background check, so the target under /tmp is never reached and no
// temporary folder needs redirecting.
TEST_P(GeneratePdfArgsAccepted, ReachesTheBackgroundCheck) {
  testing::TempFolder resources;
  json args = testing::report_args("/tmp/x.pdf", valid_items());
  GetParam().change(args);
  auto app = std::make_shared<testing::RecordingAppHandle>(resources.path());
  const auto answer = generate_pdf_task(app, args);
  ASSERT_FALSE(answer.has_value());
  // The full path shows the background was looked up under the handle's resource folder, which
  // proves every argument was read without error.
  EXPECT_EQ(answer.error().message,
            kBackgroundMissing + (resources.path() / "PDF-format" / "background.svg").string());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratePdfArgsAccepted,
    ::testing::Values(
        AcceptedCase{"MixedForms", [](json&) {}},
        AcceptedCase{"EmptyList", [](json& a) { a["feedbackItems"] = json::array(); }},
        AcceptedCase{"ExtraKeyInItemIgnored", [](json& a) { a["feedbackItems"][0]["grade"] = json::array({1, nullptr}); }},
        AcceptedCase{"ExtraArgumentIgnored", [](json& a) { a["extra"] = 1; }},
        AcceptedCase{"HandleKeyFromThePageIgnored", [](json& a) { a["appHandle"] = "not a handle"; }},
        AcceptedCase{"EmptyTexts",
                     [](json& a) {
                       // Empty texts pass: only the JSON type is checked, not the content.
                       for (const char* key : {"title", "date", "duration", "dateLabel", "durationLabel", "reflectionLabel"}) {
                         a[key] = "";
                       }
                     }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ov
