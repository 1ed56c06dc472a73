/*
 * Builds the record's compact JSON text and the event payloads by joining strings by hand.
 * json_string and json_float write the literals that each to_json uses, and the record's to_json
 * nests the feedback and detection forms inside its own. decimal writes the 128-bit date, for
 * which std::to_string has no overload. make_presentation fills a record from one analysis's parts
 * and derives its date and its entry from the wall-clock reading.
 */
#include "presentation.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "utf8.h"

namespace ov {

std::string json_string(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  // Bytes of 0x20 and above pass through unchanged, so multi-byte UTF-8 sequences go out as they
  // are.
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string json_float(float value) {
  if (!std::isfinite(value)) return "null";
  // Checked before to_chars so the sign of zero survives: -0.0f gives "-0.0".
  if (value == 0.0f) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest round-trip digits in scientific form, e.g. "2.5e-01".
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string sci(buffer, end);
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const auto e_pos = sci.find('e');
  // atoi reads the exponent with its sign, so "-01" gives -1.
  const int exponent = std::atoi(sci.c_str() + e_pos + 1);
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }

  // Exponent form only below 0.000001 (and for huge magnitudes, which a share never reaches).
  if (exponent <= -7 || exponent >= 16) {
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += "." + digits.substr(1);
    return sign + mantissa + "e" + std::to_string(exponent);
  }
  // The examples 0.25f, 1.0f and 123.5f trace through the three branches below.
  const int point = exponent + 1;  // digits before the decimal point
  std::string text;
  // 0.25f: "2.5e-01" gives digits "25" and point 0, so no zeros are padded and the text is "0.25".
  if (point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
  } else {
    // 123.5f: "1.235e+02" gives point 3, so the text is "123.5".
    text = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  }
  return sign + text;
}

// Builds the text from its least significant digit, putting each new digit in front: 1234 gives
// "4", "34", "234", "1234".
std::string decimal(u128 value) {
  if (value == 0) return "0";
  std::string digits;
  while (value != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  }
  return digits;
}

std::string to_json(const PresentationDetection& detection) {
  return "{\"pose\":" + json_string(detection.pose) + ",\"len\":" + std::to_string(detection.len) +
         ",\"start\":" + std::to_string(detection.start) + "}";
}

std::string to_json(const PresentationFeedback& feedback) {
  std::string out = "{\"empty\":";
  out += feedback.empty ? "true" : "false";
  out += ",\"gestures_perc\":" + json_float(feedback.gestures_perc) + ",\"items\":{";
  bool first = true;
  // std::map iterates in key order, so the items come out sorted by pose name.
  for (const auto& [pose, grade] : feedback.items) {
    if (!first) out += ',';
    first = false;
    out += json_string(pose) + ":" + std::to_string(grade);
  }
  return out + "}}";
}

std::string to_json(const Presentation& record) {
  std::string out = "{\"feedback\":" + to_json(record.feedback) + ",\"detections\":[";
  for (std::size_t i = 0; i < record.detections.size(); ++i) {
    if (i != 0) out += ',';
    out += to_json(record.detections[i]);
  }
  out += "],\"date\":" + decimal(record.date);
  out += ",\"group\":" + json_string(record.group);
  out += ",\"version\":" + json_string(record.version);
  out += ",\"length\":" + std::to_string(record.length);
  out += ",\"video_path\":" + json_string(record.video_path);
  out += ",\"title\":" + json_string(record.title);
  out += ",\"entry\":" + json_string(record.entry);
  out += ",\"reflection\":{";
  bool first = true;
  for (const auto& [pose, text] : record.reflection) {
    if (!first) out += ',';
    first = false;
    out += json_string(pose) + ":" + json_string(text);
  }
  return out + "}}";
}

// Widened before the multiplication so that it cannot overflow 64 bits. For example, 2 seconds and
// 500,000,000 nanoseconds give 2500.
u128 WallTime::millis() const { return static_cast<u128>(seconds) * 1000 + nanos / 1'000'000; }

Result<WallTime> wall_clock_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count means a time before 1970, and it is rejected before the unsigned casts below.
  if (since_epoch.count() < 0) return make_error("the system clock is set before 1970");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // After the whole seconds are taken away, what remains lies in [0, 1e9) nanoseconds, which fits
  // in 32 bits.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  return WallTime{static_cast<std::uint64_t>(seconds.count()), static_cast<std::uint32_t>(nanos.count())};
}

Presentation make_presentation(RecordParts parts) {
  Presentation record;
  record.feedback = std::move(parts.feedback);
  record.detections = std::move(parts.detections);
  record.date = parts.date.millis();
  record.version = std::move(parts.version);
  record.length = parts.length;
  record.video_path = std::move(parts.video_path);
  record.title = std::move(parts.title);
  // For example, the title "talk" and the date 2500 give "talk-2500".
  record.entry = record.title + "-" + decimal(record.date);
  return record;
}

std::string navigate_payload(std::string_view route) { return json_string(route); }

// For example, 3 of 10 gives "[3,10]".
std::string loading_payload(std::uint64_t done, std::uint64_t total) {
  return "[" + std::to_string(done) + "," + std::to_string(total) + "]";
}

// The reason may name a path that is not UTF-8: made valid, so that the event itself always goes out.
std::string error_payload(const Error& error) {
  return "{\"code\":" + json_string(error.code) + ",\"reason\":" + json_string(utf8_with_replacement(error.message)) + "}";
}

}  // namespace ov
