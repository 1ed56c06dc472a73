#pragma once
// A command call from the page: its name, its JSON arguments, the application handle of the web view
// that sent it, and the one-shot resolver that answers it. No GTK here: tests build invokes with a
// resolver of their own.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_handle.h"
#include "result.h"

namespace ov::shell {

using Json = nlohmann::json;

// How a call ends: the page's promise resolves with `value` (ok) or rejects with it.
struct Outcome {
  bool ok = true;
  Json value;
};

// Answers one call exactly once; later answers are ignored. Copies share the call, so the shell can
// keep one to answer a call that its handler dropped. Safe from any thread.
class Resolver {
 public:
  using Sink = std::function<void(Outcome)>;

  // `unanswered` is what the page gets when the last copy goes away without an answer, so a lost
  // resolver can never leave the page's promise pending for ever.
  explicit Resolver(Sink sink, std::string unanswered = "the command ended without an answer");

  void resolve(Json value) const { answer(Outcome{true, std::move(value)}); }
  void reject(Json error) const { answer(Outcome{false, std::move(error)}); }
  bool answered() const;

 private:
  struct State {
    std::mutex mutex;
    Sink sink;
    std::string unanswered;
    ~State();
  };
  void answer(Outcome outcome) const;
  std::shared_ptr<State> state_;
};

struct Invoke {
  std::string name;
  Json args = Json::object();  // the page's argument object, keyed by argument name
  AppHandlePtr app;            // the calling web view's application handle; never read from args
  Resolver resolver;

  // Reads a text argument. Fails with the shell's argument error, for example
  // "invalid args `path` for command `process_video`: command process_video missing required key path".
  Result<std::string> text_arg(std::string_view key) const;
};

// Called on the GUI thread once per command the page invokes under a plain name. Returns whether it
// knew the name; when it did not, the shell rejects the call with "Command <name> not found".
using InvokeHandler = std::function<bool(Invoke)>;

// The shell's answer to a name nobody handles.
std::string command_not_found(std::string_view name);

}  // namespace ov::shell
