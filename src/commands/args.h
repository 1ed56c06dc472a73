#pragma once
// Reading a command's arguments from the invoke's JSON object, with the shell's argument errors:
//   invalid args `<key>` for command `<command>`: <detail>
// where the detail is "command <command> missing required key <key>" for an absent key, or the JSON
// reader's message for a value of the wrong type ("invalid type: integer `5`, expected a string").

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "result.h"

namespace ov::args {

// What the reader calls a JSON value it did not expect: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string unexpected(const nlohmann::json& value);

// "invalid type: <found>, expected <expectation>"
std::string invalid_type(const nlohmann::json& found, std::string_view expectation);

// "invalid length <count>, expected <expectation>"
std::string invalid_length(std::size_t count, std::string_view expectation);

// The whole argument error for one key.
Error invalid_args(std::string_view command, std::string_view key, std::string_view detail);

// The argument `key` as text; only a JSON string is a text.
Result<std::string> read_text(const nlohmann::json& args, std::string_view command, std::string_view key);

// The argument `key` as a list of report cards: a JSON array whose elements are objects with the
// string fields "title", "content", "color" (other keys ignored) or arrays of exactly three strings.
Result<std::vector<FeedbackItem>> read_feedback_items(const nlohmann::json& args, std::string_view command,
                                                      std::string_view key);

}  // namespace ov::args
