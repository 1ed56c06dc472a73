/*
 * Implements the one-shot Resolver and text-argument reading for page commands. Copies of a
 * Resolver share one State: the first answer takes its sink under the mutex, and if none ever
 * does, the State's destructor rejects the call with the `unanswered` text.
 */
#include "invoke.h"

#include <utility>

namespace ov::shell {

Resolver::Resolver(Sink sink, std::string unanswered) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->unanswered = std::move(unanswered);
}

// The sink is still set only if no answer took it, so this rejection and a real answer can never
// both reach the page.
Resolver::State::~State() {
  if (sink) sink(Outcome{false, Json(unanswered)});
}

void Resolver::answer(Outcome outcome) const {
  Sink sink;
  {
    std::lock_guard lock(state_->mutex);
    // Taking the sink out under the lock gives it to exactly one caller; it is then called outside
    // the lock.
    sink = std::exchange(state_->sink, nullptr);
  }
  if (sink) sink(std::move(outcome));
}

bool Resolver::answered() const {
  std::lock_guard lock(state_->mutex);
  return !state_->sink;
}

namespace {

// The JSON reader's wording for a value of the wrong type.
std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      // For example `false` reads "boolean `false`" and 42 reads "integer `42`"; strings fall to
      // "value", but text_arg never passes one.
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

}  // namespace

Result<std::string> Invoke::text_arg(std::string_view key) const {
  auto prefix = "invalid args `" + std::string(key) + "` for command `" + name + "`: ";
  // A non-object `args`, such as null or an array, gets the same missing-key error as an object
  // without the key.
  if (!args.is_object() || !args.contains(std::string(key))) {
    return make_error(prefix + "command " + name + " missing required key " + std::string(key));
  }
  const Json& value = args.at(std::string(key));
  if (!value.is_string()) {
    return make_error(prefix + "invalid type: " + describe_unexpected(value) + ", expected a string");
  }
  return value.get<std::string>();
}

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace ov::shell
