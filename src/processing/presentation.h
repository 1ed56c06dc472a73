#pragma once
// The results record of one analysed video and its JSON text, and the events that carry it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace ov {

__extension__ typedef unsigned __int128 u128;

using Grade = std::int32_t;  // 0 good, 1 could be better, 2 point to improve

struct PresentationFeedback {
  bool empty = false;
  float gestures_perc = 0.0f;
  std::map<std::string, Grade> items;
};

struct PresentationDetection {
  std::string pose;
  std::uint64_t len = 0;
  std::uint64_t start = 0;
};

struct Presentation {
  PresentationFeedback feedback;
  std::vector<PresentationDetection> detections;
  u128 date = 0;
  std::string group = "no-group";
  std::string version;
  std::uint64_t length = 0;
  std::string video_path;
  std::string title;
  std::string entry;
  std::map<std::string, std::string> reflection;
};

// A reading of the wall clock: whole seconds since 1970 and the nanoseconds after them. The record's
// date and a recording's name are both taken from one.
struct WallTime {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;

  // Whole seconds x 1000 + nanoseconds / 1,000,000.
  u128 millis() const;
};

// The system clock now; an error when it is set before 1970.
Result<WallTime> wall_clock_now();

// What one analysis knows for its record; the rest of the record's fields keep their fixed values.
struct RecordParts {
  PresentationFeedback feedback;
  std::vector<PresentationDetection> detections;
  WallTime date;
  std::string version;
  std::uint64_t length = 0;  // analysed frames
  std::string video_path;
  std::string title;
};

// The record of one analysed video, for an upload and a camera session alike: the date in
// milliseconds, "entry" (the library's key) the title and that date joined by a hyphen.
Presentation make_presentation(RecordParts parts);

// Event names of the pipeline.
inline constexpr std::string_view kNavigateEvent = "processing-navigate";
inline constexpr std::string_view kLoadingEvent = "processing-loading";
inline constexpr std::string_view kResultsEvent = "processing-results";
inline constexpr std::string_view kErrorEvent = "processing-error";

// Compact JSON text of a record, members in field order.
std::string to_json(const Presentation& record);
std::string to_json(const PresentationFeedback& feedback);
std::string to_json(const PresentationDetection& detection);

// A JSON string literal: quote, backslash and control characters escaped, everything else as UTF-8.
std::string json_string(std::string_view text);

// The shortest decimal text that reads back as the same float: 0.0, 1.0, 0.25, 1e-7; null if not finite.
std::string json_float(float value);

std::string decimal(u128 value);

// Payloads of the navigation and progress events.
std::string navigate_payload(std::string_view route);
std::string loading_payload(std::uint64_t done, std::uint64_t total);
// The "processing-error" payload: {"code": the kind of failure, "reason": the core's own text}.
std::string error_payload(const Error& error);

}  // namespace ov
