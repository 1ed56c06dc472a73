/*
 * Tests the JSON text of a presentation record and the helpers that write its parts: string
 * escaping, shortest float forms, full-width integers and the two event payloads. Whole records
 * are compared as compact strings, so field order, spacing and the fixed group and reflection
 * fields are checked at once.
 */
#include "presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

// group and reflection are never set here, yet both always appear, as "no-group" and as an empty
// object.
TEST(RecordJson, FreshRecordInFieldOrderCompact) {
  ov::Presentation record;
  record.feedback.empty = false;
  record.feedback.gestures_perc = 0.25f;
  record.feedback.items = {{"hidden_hands", 1}};
  record.detections = {{"hidden_hands", 10, 0}, {"crossing_legs", 5, 12}};
  record.date = 1765000000123;
  record.version = "1.0.0";
  record.length = 40;
  record.video_path = "/home/ann/talk.mp4";
  record.title = "talk.mp4";
  record.entry = "talk.mp4-1765000000123";
  EXPECT_EQ(ov::to_json(record),
            R"({"feedback":{"empty":false,"gestures_perc":0.25,"items":{"hidden_hands":1}},)"
            R"("detections":[{"pose":"hidden_hands","len":10,"start":0},{"pose":"crossing_legs","len":5,"start":12}],)"
            R"("date":1765000000123,"group":"no-group","version":"1.0.0","length":40,)"
            R"("video_path":"/home/ann/talk.mp4","title":"talk.mp4","entry":"talk.mp4-1765000000123","reflection":{}})");
}

// Both roads make their record here: the date from the wall-clock reading, "entry" from title and date.
TEST(RecordJson, MadeRecordTakesItsDateAndEntryFromTheReading) {
  ov::RecordParts parts;
  parts.feedback.gestures_perc = 0.25f;
  parts.feedback.items["hidden_hands"] = 1;
  parts.detections.push_back({"hidden_hands", 10, 0});
  // The date is counted in whole milliseconds: 1'765'000'000 s * 1000 plus 123'999'999 ns /
  // 1'000'000 = 123, truncated rather than rounded. entry is the title, a hyphen and that number.
  parts.date = ov::WallTime{1'765'000'000, 123'999'999};
  parts.version = "1.0.0";
  parts.length = 40;
  parts.video_path = "/home/ann/talk.mp4";
  parts.title = "talk.mp4";
  const ov::Presentation record = ov::make_presentation(std::move(parts));
  EXPECT_EQ(ov::to_json(record),
            R"({"feedback":{"empty":false,"gestures_perc":0.25,"items":{"hidden_hands":1}},)"
            R"("detections":[{"pose":"hidden_hands","len":10,"start":0}],)"
            R"("date":1765000000123,"group":"no-group","version":"1.0.0","length":40,)"
            R"("video_path":"/home/ann/talk.mp4","title":"talk.mp4","entry":"talk.mp4-1765000000123","reflection":{}})");
}

TEST(RecordJson, EmptyAnalysisWritesNullShareAndEmptyList) {
  ov::Presentation record;
  // A NaN share is written as null, and with no detections the list is still present as [].
  record.feedback.gestures_perc = std::numeric_limits<float>::quiet_NaN();
  record.feedback.items = {{"delivered_gestures", 2}};
  const auto json = ov::to_json(record);
  EXPECT_NE(json.find(R"("gestures_perc":null)"), std::string::npos);
  EXPECT_NE(json.find(R"("detections":[])"), std::string::npos);
  EXPECT_NE(json.find(R"("group":"no-group")"), std::string::npos);
  EXPECT_NE(json.find(R"("reflection":{})"), std::string::npos);
}

TEST(RecordJson, StringEscaping) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\talks\\talk.mp4", R"("C:\\talks\\talk.mp4")"},
      {"a\bb\fc\nd\re\tf", R"("a\bb\fc\nd\re\tf")"},
      {std::string("x\x01y\x1fz", 5), R"("x\u0001y\u001fz")"},
      {"presentatie-ë-✓.mp4", "\"presentatie-ë-✓.mp4\""},
      {"slash/stays", R"("slash/stays")"},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::json_string(c.text), c.json) << c.text;
}

TEST(RecordJson, ShortestFloatForms) {
  // Each float gets the fewest digits that read back to the same float, so 1/3 is 0.33333334 and
  // 0.1 is 0.1. Whole numbers keep a .0, the smallest values here (1e-7, 2.5e-8) use an exponent
  // with no plus sign or padding, and every non-finite value becomes null.
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0.0"},       {1.0f, "1.0"},          {0.25f, "0.25"},     {0.1f, "0.1"},
      {0.2f, "0.2"},       {1.0f / 3.0f, "0.33333334"}, {0.000001f, "0.000001"}, {0.0000015f, "0.0000015"},
      {1e-7f, "1e-7"},     {2.5e-8f, "2.5e-8"},    {12.0f, "12.0"},     {0.16f, "0.16"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::json_float(c.value), c.text) << c.value;
}

TEST(RecordJson, ShortestFloatReadsBackToTheSameFloat) {
  // This checks 1001 shares k / 997, from 0 to just over 1; each is read back with strtof and
  // compared exactly.
  for (int k = 0; k <= 1000; ++k) {
    const float share = static_cast<float>(k) / 997.0f;
    const auto text = ov::json_float(share);
    EXPECT_EQ(std::strtof(text.c_str(), nullptr), share) << text;
  }
}

TEST(RecordJson, IntegersInFull) {
  EXPECT_EQ(ov::decimal(0), "0");
  EXPECT_EQ(ov::decimal(1765000000123), "1765000000123");
  // (2^64 - 1) * 1000 + 7 only fits in 128 bits, and the length field must print the full 64-bit
  // maximum.
  const ov::u128 huge = static_cast<ov::u128>(std::numeric_limits<std::uint64_t>::max()) * 1000 + 7;
  EXPECT_EQ(ov::decimal(huge), "18446744073709551615007");
  ov::Presentation record;
  record.length = std::numeric_limits<std::uint64_t>::max();
  EXPECT_NE(ov::to_json(record).find(R"("length":18446744073709551615)"), std::string::npos);
}

TEST(Events, Payloads) {
  // The navigate payload is a JSON string, and the loading payload is a two-number array.
  EXPECT_EQ(ov::navigate_payload("results"), R"("results")");
  EXPECT_EQ(ov::loading_payload(0, 120), "[0,120]");
  EXPECT_EQ(ov::loading_payload(8, 8), "[8,8]");
}

}  // namespace
