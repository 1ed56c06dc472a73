#pragma once
// The URL codec: percent-encoding as the page's encodeURIComponent does it, percent-decoding, and
// queries decoded as application/x-www-form-urlencoded. Pure functions, safe from any thread.

#include <map>
#include <string>
#include <string_view>

namespace ov::shell {

// Every byte outside A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX (JavaScript's encodeURIComponent), so the
// page reads the text back with decodeURIComponent.
std::string encode_uri_component(std::string_view text);

// "%41" becomes "A"; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

// Decodes a query as application/x-www-form-urlencoded: "&"-separated pairs, empty ones skipped, name
// and value split at the first "=", "+" as space, then %XX as bytes, read as UTF-8 with U+FFFD for
// invalid sequences. The last value of a repeated name counts.
std::map<std::string, std::string> decode_query(std::string_view query);

// The query of an address: after the first "?", up to a "#".
std::string_view query_of(std::string_view uri);

}  // namespace ov::shell
