#pragma once
// Text helpers of the report document.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ov::report {

// Base64 with the standard alphabet and "=" padding, on one line.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// The text with &, <, >, " and ' written as character references, so that it shows as written and
// cannot add markup or leave an attribute value.
std::string escape_html(std::string_view text);

// An item's content for the document: escaped, with every occurrence of `label` followed by ":"
// (found left to right, without overlaps) set in <b>...</b>.
std::string bold_reflection_label(std::string_view content, std::string_view label);

}  // namespace ov::report
