/*
 * Turns a command's JSON arguments into typed values, or into the shell-worded argument error for
 * the first value that cannot be read. find_arg looks a key up, and read_text and
 * read_feedback_items check its type. Each failure's detail is wrapped by invalid_args, and the
 * detail itself comes from unexpected, invalid_type and invalid_length. A feedback card may be an
 * object with named fields or an array of three strings, and read_item accepts both forms.
 */
#include "args.h"

#include <array>
#include <optional>

namespace ov::args {
namespace {

using nlohmann::json;

// Compact output with no indent. Invalid UTF-8 in a string is replaced rather than making dump
// throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The fields of a card, in the order an array gives them and missing keys are looked for.
constexpr std::array<std::string_view, 3> kItemFields{"title", "content", "color"};

// Index follows kItemFields: 0 is title, 1 is content, and any index from 2 up gives color.
std::string& field_of(FeedbackItem& item, std::size_t index) {
  switch (index) {
    case 0: return item.title;
    case 1: return item.content;
    default: return item.color;
  }
}

// One card, or the reader's detail for the first thing wrong with it.
Result<FeedbackItem> read_item(const json& value) {
  FeedbackItem item;
  if (value.is_array()) {
    for (std::size_t i = 0; i < kItemFields.size(); ++i) {
      // Length is checked before each element, so ["a","b"] fails at i=2 with "invalid length 2,
      // expected struct FeedbackItem with 3 elements". A wrong type in an earlier element is
      // reported first.
      if (i == value.size()) return make_error(invalid_length(i, "struct FeedbackItem with 3 elements"));
      if (!value[i].is_string()) return make_error(invalid_type(value[i], "a string"));
      field_of(item, i) = value[i].get<std::string>();
    }
    // Reached only after all three fields were read: ["a","b","c","d"] gives "invalid length 4,
    // expected fewer elements in array".
    if (value.size() > kItemFields.size()) return make_error(invalid_length(value.size(), "fewer elements in array"));
    return item;
  }
  if (value.is_object()) {
    // Entries are taken in the reader's order; keys other than the three are skipped unread.
    std::array<bool, 3> seen{};
    for (const auto& [key, field] : value.items()) {
      for (std::size_t i = 0; i < kItemFields.size(); ++i) {
        if (key != kItemFields[i]) continue;
        if (!field.is_string()) return make_error(invalid_type(field, "a string"));
        field_of(item, i) = field.get<std::string>();
        seen[i] = true;
      }
    }
    // Missing fields are reported in the fixed order title, content, color, and only after every
    // present field passed its type check.
    for (std::size_t i = 0; i < kItemFields.size(); ++i) {
      if (!seen[i]) return make_error("missing field `" + std::string(kItemFields[i]) + "`");
    }
    return item;
  }
  // For example 5 gives "invalid type: integer `5`, expected struct FeedbackItem".
  return make_error(invalid_type(value, "struct FeedbackItem"));
}

const json* find_arg(const json& args, std::string_view key) {
  // Arguments that are not an object behave as if no key were present, so the caller reports a
  // missing key.
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

Error missing_key(std::string_view command, std::string_view key) {
  return invalid_args(command, key,
                      "command " + std::string(command) + " missing required key " + std::string(key));
}

}  // namespace

std::string unexpected(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + dump(value) + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + dump(value) + "`";
    case json::value_t::number_float: return "floating point `" + dump(value) + "`";
    case json::value_t::string: return "string " + dump(value);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "byte array";
    // A discarded value falls through to "unknown value".
    case json::value_t::discarded: break;
  }
  return "unknown value";
}

std::string invalid_type(const json& found, std::string_view expectation) {
  return "invalid type: " + unexpected(found) + ", expected " + std::string(expectation);
}

std::string invalid_length(std::size_t count, std::string_view expectation) {
  return "invalid length " + std::to_string(count) + ", expected " + std::string(expectation);
}

Error invalid_args(std::string_view command, std::string_view key, std::string_view detail) {
  return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
                    std::string(detail));
}

Result<std::string> read_text(const json& args, std::string_view command, std::string_view key) {
  const json* value = find_arg(args, key);
  if (value == nullptr) return missing_key(command, key);
  if (!value->is_string()) return invalid_args(command, key, invalid_type(*value, "a string"));
  return value->get<std::string>();
}

Result<std::vector<FeedbackItem>> read_feedback_items(const json& args, std::string_view command,
                                                      std::string_view key) {
  const json* value = find_arg(args, key);
  if (value == nullptr) return missing_key(command, key);
  if (!value->is_array()) return invalid_args(command, key, invalid_type(*value, "a sequence"));
  std::vector<FeedbackItem> items;
  items.reserve(value->size());
  for (const auto& element : *value) {
    auto item = read_item(element);
    // The first bad element ends the read. Its detail is wrapped as is, without naming the
    // element's position.
    if (!item) return invalid_args(command, key, item.error().message);
    items.push_back(std::move(*item));
  }
  return items;
}

}  // namespace ov::args
