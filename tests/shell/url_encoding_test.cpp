// The URL codec: each direction and the query decoding against tables of cases, and the page's round trip (what
// encodeURIComponent writes, the core reads back unchanged).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "url_encoding.h"
#include "utf8.h"

namespace ov::shell {
namespace {

// Adapts query_of to the table's std::string(std::string_view) function type, so the query rows
// share one table with the codecs.
std::string query_text(std::string_view uri) { return std::string(query_of(uri)); }

// Each row names its codec only for the failure message and holds a function of one common type,
// an input and the expected output.
TEST(UrlEncoding, EachDirectionAsTheBrowserDoesIt) {
  // Among the rows, "%%41" gives "%A": a "%" without two hex digits after it stays as it is, and
  // the next "%" starts the escape. "\xE2\x82x" is a cut-short three-byte sequence and gets one
  // U+FFFD, while in "\xC0\xAF" neither byte can begin a valid sequence, so each byte gets its
  // own.
  const struct {
    const char* codec;
    std::string (*apply)(std::string_view);
    std::string in;
    std::string out;
  } cases[] = {
      // encodeURIComponent: all but A-Z a-z 0-9 - _ . ! ~ * ' ( ), as upper-case %XX of each byte.
      {"encode", encode_uri_component, "/home/ana/My Talk (1).mp4", "%2Fhome%2Fana%2FMy%20Talk%20(1).mp4"},
      {"encode", encode_uri_component, "a+b&c#d%e", "a%2Bb%26c%23d%25e"},
      {"encode", encode_uri_component, "\xC3\xA9", "%C3%A9"},
      {"encode", encode_uri_component, "-_.!~*'()", "-_.!~*'()"},
      {"encode", encode_uri_component, std::string("a\0b\n", 4), "a%00b%0A"},
      // Percent-decoding: valid escapes only, "+" untouched.
      {"decode", percent_decode, "a%20b", "a b"},
      {"decode", percent_decode, "%2B", "+"},
      {"decode", percent_decode, "%2b", "+"},
      {"decode", percent_decode, "100%", "100%"},
      {"decode", percent_decode, "%4", "%4"},
      {"decode", percent_decode, "%zz1", "%zz1"},
      {"decode", percent_decode, "%%41", "%A"},
      {"decode", percent_decode, "+", "+"},
      {"decode", percent_decode, "%C3%A9", "\xC3\xA9"},
      // UTF-8 with one U+FFFD for each maximal invalid subsequence.
      {"utf8", utf8_with_replacement, "caf\xC3\xA9", "caf\xC3\xA9"},
      {"utf8", utf8_with_replacement, "caf\xC3", "caf\xEF\xBF\xBD"},
      {"utf8", utf8_with_replacement, "\xFFx", "\xEF\xBF\xBDx"},
      {"utf8", utf8_with_replacement, "\xE2\x82x", "\xEF\xBF\xBDx"},
      {"utf8", utf8_with_replacement, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"utf8", utf8_with_replacement, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"utf8", utf8_with_replacement, "\xF0\x9F\x8E\xA5", "\xF0\x9F\x8E\xA5"},
      {"utf8", utf8_with_replacement, "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // The query of an address: after the first "?", up to a "#".
      {"query", query_text, "capture://localhost/?message=init&a=b?c#top", "message=init&a=b?c"},
      {"query", query_text, "capture://localhost/#?message=stop", ""},
      {"query", query_text, "capture://localhost/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.apply(c.in), c.out) << c.codec << ": " << c.in;
}

// As the rows expect, pairs split on "&" and empty pieces are dropped. Only the first "=" splits
// key from value, and a key without "=" gets an empty value. "+" becomes a space before percent
// escapes are decoded, so "%2B" stays "+". The last of repeated keys wins, and decoded bytes get
// the same U+FFFD repair.
TEST(UrlEncoding, QueriesDecodeAsFormUrlencoded) {
  using Map = std::map<std::string, std::string>;
  const struct {
    const char* query;
    Map decoded;
  } cases[] = {
      {"message=init&out_dir=C%3A%5CMy+Talks", {{"message", "init"}, {"out_dir", "C:\\My Talks"}}},
      {"message=request&message=stop", {{"message", "stop"}}},
      {"message=Request", {{"message", "Request"}}},
      {"", {}},
      {"&&message&=x&", {{"message", ""}, {"", "x"}}},
      {"a=1=2&b=%2B+%zz%4", {{"a", "1=2"}, {"b", "+ %zz%4"}}},
      {"d=%C3%A9t%C3%A9&e=caf%C3", {{"d", "\xC3\xA9t\xC3\xA9"}, {"e", "caf\xEF\xBF\xBD"}}},
      {"f=%FFx&g=%ED%A0%80", {{"f", "\xEF\xBF\xBDx"}, {"g", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
      {"h=%F0%9F%8E%A5", {{"h", "\xF0\x9F\x8E\xA5"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_query(c.query), c.decoded) << c.query;
}

// Each text holds something a query would otherwise split or alter: a backslash and space,
// multi-byte UTF-8, "%", "+", "&", "#", "?", "=" and a four-byte character.
TEST(UrlEncoding, WhatThePageEncodesComesBackUnchanged) {
  for (const std::string text : {"C:\\My Talks", "presentatie \xC3\xA9\xC3\xA9n", "50%+more & #1 ?=", "\xF0\x9F\x8E\xA5"}) {
    EXPECT_EQ(percent_decode(encode_uri_component(text)), text);
    // The second check shows that, once encoded, none of them breaks out of the out_dir pair.
    EXPECT_EQ(decode_query("out_dir=" + encode_uri_component(text)).at("out_dir"), text);
  }
}

}  // namespace
}  // namespace ov::shell
