#pragma once
// UTF-8 with replacement, shared by the pipeline's event texts and the shell's URL codec.

#include <string>
#include <string_view>

namespace ov {

// The bytes as UTF-8 text, decoded as the URL and Encoding standards do it: each maximal invalid
// subsequence (its longest valid beginning, or one byte) becomes one U+FFFD. For texts that must travel
// as JSON whatever bytes they hold (a reason naming a path, a decoded query). Safe from any thread.
std::string utf8_with_replacement(std::string_view bytes);

// Whether the bytes are valid UTF-8 as they stand. Safe from any thread.
inline bool is_utf8(std::string_view bytes) { return utf8_with_replacement(bytes) == bytes; }

}  // namespace ov
