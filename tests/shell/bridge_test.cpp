// The native end of the bridge: message parsing, argument reading with the shell's wording, one-shot
// answers, and the routing of plain names and of the shell's own commands through the access list.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge.h"
#include "recording_app_handle.h"
#include "recording_resolver.h"

namespace ov::shell {
namespace {

using ov::testing::RecordingResolver;

// The message must be a JSON object whose "cmd" is a string. Its "args" are passed through as they
// are.
TEST(BridgeMessage, ReadsCommandAndArguments) {
  auto call = parse_bridge_message(R"({"cmd":"get_disk_space","args":{"path":"/home"}})");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->command, "get_disk_space");
  EXPECT_EQ(call->args, Json({{"path", "/home"}}));

  // When "args" is absent it becomes an empty object. A name with the "plugin:" prefix and "|"
  // separator parses like any other; the parser does not split it.
  auto no_args = parse_bridge_message(R"({"cmd":"plugin:app|version"})");
  ASSERT_TRUE(no_args.has_value());
  EXPECT_EQ(no_args->args, Json::object());

  // Rejected inputs: empty text, text that is not JSON, a top-level array, an object without
  // "cmd", and a "cmd" that is a number.
  for (const char* bad : {"", "not json", "[1,2]", R"({"args":{}})", R"({"cmd":5})"}) {
    EXPECT_FALSE(parse_bridge_message(bad).has_value()) << bad;
  }
}

TEST(InvokeArguments, ReadsTextAndWordsErrorsAsTheShellDoes) {
  struct Case {
    Json args;
    const char* expected;  // the value, or the error text
    bool ok;
  };
  // Every failure begins with this prefix naming the argument and the command. The rest is either
  // the missing-key text or an invalid-type text naming the JSON kind. Scalars are quoted in
  // backticks, so 7 gives "invalid type: integer `7`, expected a string".
  const std::string prefix = "invalid args `path` for command `process_video`: ";
  // The cases show several rules. An empty string is a valid value, and extra keys are ignored.
  // The key lookup is case-sensitive, so "Path" counts as missing. Args that are not an object,
  // such as an array, also report the key as missing.
  const Case cases[] = {
      {{{"path", "/videos/talk.mp4"}}, "/videos/talk.mp4", true},
      {{{"path", ""}}, "", true},
      {{{"path", "x"}, {"app", 5}}, "x", true},
      {Json::object(), "command process_video missing required key path", false},
      {{{"Path", "x"}}, "command process_video missing required key path", false},
      {Json::array(), "command process_video missing required key path", false},
      {{{"path", 7}}, "invalid type: integer `7`, expected a string", false},
      {{{"path", -2}}, "invalid type: integer `-2`, expected a string", false},
      {{{"path", 1.5}}, "invalid type: floating point `1.5`, expected a string", false},
      {{{"path", true}}, "invalid type: boolean `true`, expected a string", false},
      {{{"path", nullptr}}, "invalid type: null, expected a string", false},
      {{{"path", Json::array({"a"})}}, "invalid type: sequence, expected a string", false},
      {{{"path", Json::object()}}, "invalid type: map, expected a string", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // text_arg returns its value or error directly, so this resolver only completes the Invoke and
    // is never checked.
    RecordingResolver unused;
    // The null app handle shows that reading arguments needs no app.
    Invoke invoke{"process_video", c.args, nullptr, unused.resolver()};
    auto path = invoke.text_arg("path");
    ASSERT_EQ(path.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*path, c.expected);
    } else {
      EXPECT_EQ(path.error().message, prefix + c.expected);
    }
  }
}

// A Resolver answers once. The later reject and resolve are ignored, so answers() stays 1 and the
// first value, 1, is kept.
TEST(ResolverAnswers, OnlyTheFirstAnswerCountsAndALostCallIsRejected) {
  RecordingResolver recorded;
  recorded.resolver().resolve(1);
  recorded.resolver().reject("late");
  recorded.resolver().resolve(2);
  EXPECT_EQ(recorded.answers(), 1);
  EXPECT_TRUE(recorded.outcome()->ok);
  EXPECT_EQ(recorded.outcome()->value, Json(1));

  std::optional<Outcome> lost;
  { Resolver dropped([&](Outcome o) { lost = std::move(o); }); }
  ASSERT_TRUE(lost.has_value());
  EXPECT_FALSE(lost->ok);
  EXPECT_TRUE(lost->value.is_string());
}

// The fixture's bridge grants commands only to window "main" and carries the built-in shell
// commands. Its invoke handler records each plain name and the app handle it was given. It answers
// only "known", echoing its args, and returns false for every other name.
class BridgeRouting : public ::testing::Test {
 protected:
  BridgeRouting() : app_(std::make_shared<ov::testing::RecordingAppHandle>()) {
    AccessList access;
    // Grants are written "plugin:operation" while calls are "plugin:plugin|operation".
    // "fs:read_file" is granted to show that a grant alone does not make a command exist.
    access.granted_by_window["main"] = {"app:version", "app:name", "os:platform", "fs:read_file", "path:resolve_directory"};
    bridge_ = std::make_unique<Bridge>(access, app_);
    // "Example App" and "1.2.3" are what plugin:app|name and plugin:app|version answer below.
    add_builtin_commands(*bridge_, PackageInfo{"com.example", "Example App", "1.2.3", "", "example"}, true);
    bridge_->set_invoke_handler([this](Invoke invoke) {
      seen_.push_back(invoke.name);
      last_app_ = invoke.app;
      // Returning false leaves the call to the bridge, which then answers "Command ... not found"
      // itself.
      if (invoke.name != "known") return false;
      invoke.resolver.resolve(invoke.args);
      return true;
    });
  }

  // Sends one call from the given window and checks it was answered exactly once. Without an
  // answer it returns a failed "no answer" Outcome, so the caller's checks still have a value.
  Outcome call(const std::string& window, const std::string& command, Json args = Json::object()) {
    RecordingResolver recorded;
    bridge_->call(window, BridgeCall{command, std::move(args)}, recorded.resolver());
    EXPECT_EQ(recorded.answers(), 1) << command;
    return recorded.outcome().value_or(Outcome{false, "no answer"});
  }

  std::shared_ptr<ov::testing::RecordingAppHandle> app_;
  std::unique_ptr<Bridge> bridge_;
  std::vector<std::string> seen_;
  AppHandlePtr last_app_;
};

TEST_F(BridgeRouting, PlainNamesGoToTheInvokeHandlerWithTheShellsHandle) {
  // The page's own "app" key stays inside args untouched, while invoke.app is the shell's handle.
  Outcome known = call("main", "known", {{"path", "x"}, {"app", "from the page"}});
  EXPECT_TRUE(known.ok);
  EXPECT_EQ(known.value, Json({{"path", "x"}, {"app", "from the page"}}));
  EXPECT_EQ(last_app_.get(), app_.get());

  // Matching is exact: a capital letter and a trailing space make the name unknown. The error
  // quotes the name verbatim, hence the double space.
  Outcome unknown = call("main", "Known ");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, Json("Command Known  not found"));
  // Both plain names reached the handler; the bridge passes unknown plain names on too.
  EXPECT_EQ(seen_, (std::vector<std::string>{"known", "Known "}));
}

TEST_F(BridgeRouting, ShellCommandsAreCheckedAgainstTheWindowsAccessList) {
  struct Case {
    const char* window;
    const char* command;
    bool ok;
    Json value;
  };
  // A shell command is refused with "plugin.operation not allowed on window W" unless that pair is
  // granted to W. A granted pair with no operation behind it is "not found". "plugin:app" without
  // "|" reads as plugin "app" with an empty operation. Window "other" has no grants.
  const Case cases[] = {
      {"main", "plugin:app|version", true, "1.2.3"},
      {"main", "plugin:app|name", true, "Example App"},
      {"main", "plugin:os|platform", true, "linux"},
      // granted, but no such operation in this shell
      {"main", "plugin:fs|read_file", false, "Command plugin:fs|read_file not found"},
      // not granted
      {"main", "plugin:fs|write_file", false, "fs.write_file not allowed on window main"},
      {"main", "plugin:process|exit", false, "process.exit not allowed on window main"},
      {"main", "plugin:app", false, "app. not allowed on window main"},
      {"other", "plugin:app|version", false, "app.version not allowed on window other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.command);
    Outcome outcome = call(c.window, c.command);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.value, c.value);
  }
  // Not one of these shell commands was handed to the invoke handler, whatever its outcome.
  EXPECT_TRUE(seen_.empty());  // none of them reached the invoke handler
}

TEST_F(BridgeRouting, ResolvesTheUsersFolders) {
  // "home" must match GLib's home directory exactly. "video" is only required to be a non-empty
  // string. An unknown folder name and a missing "directory" argument both fail.
  Outcome home = call("main", "plugin:path|resolve_directory", {{"directory", "home"}});
  ASSERT_TRUE(home.ok);
  EXPECT_EQ(home.value, Json(g_get_home_dir()));
  Outcome video = call("main", "plugin:path|resolve_directory", {{"directory", "video"}});
  ASSERT_TRUE(video.ok);
  EXPECT_TRUE(video.value.is_string() && !video.value.get<std::string>().empty());
  EXPECT_FALSE(call("main", "plugin:path|resolve_directory", {{"directory", "attic"}}).ok);
  EXPECT_FALSE(call("main", "plugin:path|resolve_directory", Json::object()).ok);
}

}  // namespace
}  // namespace ov::shell
