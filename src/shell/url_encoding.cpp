/*
 * Percent-encoding and decoding, and form-query decoding built on them: decode_query splits the
 * query at "&" and the first "=", and form_decode turns each part into text by turning "+" into
 * space, then percent_decode, then utf8_with_replacement.
 */
#include "url_encoding.h"

#include <algorithm>

#include "utf8.h"

namespace ov::shell {

namespace {

// Gives the digit's value 0-15, or -1 for any other character, which percent_decode takes as not
// an escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}


std::string form_decode(std::string_view text) {
  // "+" first, so that an encoded "%2B" stays a plus sign.
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return utf8_with_replacement(percent_decode(spaced));
}

}  // namespace

std::string encode_uri_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKeep = "-_.!~*'()";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
    if (alnum || kKeep.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      // Example: byte 0xE9 gives kHex[14] 'E' and kHex[9] '9', so "%E9"; the cast to unsigned char
      // keeps bytes above 127 from shifting as negative values.
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: a trailing "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::map<std::string, std::string> decode_query(std::string_view query) {
  std::map<std::string, std::string> decoded;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // After the last pair query becomes empty and the loop ends; "a&&b" yields an empty middle
    // pair, which is skipped.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    decoded[form_decode(name)] = form_decode(value);
  }
  return decoded;
}

std::string_view query_of(std::string_view uri) {
  const auto fragment = uri.find('#');
  if (fragment != std::string_view::npos) uri = uri.substr(0, fragment);
  const auto mark = uri.find('?');
  return mark == std::string_view::npos ? std::string_view() : uri.substr(mark + 1);
}

}  // namespace ov::shell
