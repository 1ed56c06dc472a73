#pragma once
// Percent-decoding of request paths and queries. Safe from any thread.

#include <string>
#include <string_view>

namespace ov::shell {

// "%41" becomes "A"; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace ov::shell
