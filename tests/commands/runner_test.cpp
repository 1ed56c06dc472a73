// The external-binary runner with real programs (/bin/sh scripts): output pieces, order of events,
// exit codes and signals, start failures, and where a program beside the executable is looked for.

#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report_fixture.h"
#include "runner.h"

namespace ov::shell {
namespace {

using Kind = CommandEvent::Kind;

// Spawns the command and collects every event until recv stops returning a value. A spawn failure
// is recorded as a non-fatal expectation and yields an empty list, so the calling test fails on
// its own checks. The streamed error() is only evaluated when the expectation fails.
std::vector<CommandEvent> run_to_end(const Command& command) {
  auto spawned = command.spawn();
  EXPECT_TRUE(spawned.has_value()) << spawned.error().message;
  std::vector<CommandEvent> events;
  if (!spawned) return events;
  std::optional<CommandEvent> event;
  while (spawned->events.recv(event) == RecvStatus::Value) {
    events.push_back(std::move(*event));
    // The value has just been moved out, so each recv starts again from an empty optional.
    event.reset();
  }
  return events;
}

// Data of the events of one kind, in the order they arrived.
std::vector<std::string> pieces(const std::vector<CommandEvent>& events, Kind kind) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (e.kind == kind) out.push_back(e.data);
  }
  return out;
}

// Runs the text through /bin/sh -c, so tests can use redirections, loops and exit codes.
Command shell_script(const std::string& script) {
  Command command("/bin/sh");
  command.args({"-c", script});
  return command;
}

// Each piece ends at its own terminator, which is kept. A lone \r ends a piece and \r\n stays
// together. An empty line is a piece of its own, and text left unterminated at exit still arrives.
TEST(Runner, DeliversLinesWithTheirOwnEndings) {
  const auto events = run_to_end(shell_script(
      "printf 'one\\ntwo\\r three\\r\\nlast' >&2; printf 'out 1\\n\\nout 2\\n'"));
  EXPECT_EQ(pieces(events, Kind::Stderr), (std::vector<std::string>{"one\n", "two\r", " three\r\n", "last"}));
  EXPECT_EQ(pieces(events, Kind::Stdout), (std::vector<std::string>{"out 1\n", "\n", "out 2\n"}));
}

TEST(Runner, TerminationComesLastWithTheExitCode) {
  const auto events = run_to_end(shell_script("echo a; echo b >&2; exit 3"));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, Kind::Terminated);
  EXPECT_EQ(events.back().code, 3);
  EXPECT_FALSE(events.back().signal.has_value());
  // Only the last event may be the termination.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_NE(events[i].kind, Kind::Terminated);
}

TEST(Runner, ASignalLeavesNoExitCode) {
  // The shell sends SIGTERM to itself and never exits normally. Output written before the signal
  // must still come through.
  const auto events = run_to_end(shell_script("echo before; kill -TERM $$"));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, Kind::Terminated);
  EXPECT_FALSE(events.back().code.has_value());
  EXPECT_EQ(events.back().signal, SIGTERM);
  EXPECT_EQ(pieces(events, Kind::Stdout), std::vector<std::string>{"before\n"});
}

TEST(Runner, ReadsBothStreamsAtOnce) {
  // Far more than a pipe holds on both streams: a runner that read one stream to its end first
  // would never finish.
  const auto events = run_to_end(shell_script(
      "i=0; while [ $i -lt 20000 ]; do echo \"out $i\"; echo \"err $i\" >&2; i=$((i+1)); done"));
  const auto out = pieces(events, Kind::Stdout);
  const auto err = pieces(events, Kind::Stderr);
  ASSERT_EQ(out.size(), 20000u);
  ASSERT_EQ(err.size(), 20000u);
  // A middle line and the last line show that each stream keeps its own order.
  EXPECT_EQ(out[12345], "out 12345\n");
  EXPECT_EQ(err[19999], "err 19999\n");
  EXPECT_EQ(events.back().code, 0);
}

TEST(Runner, PassesArgumentsUnchangedAndInOrder) {
  Command command("/bin/sh");
  // "sh" fills $0, so the script's $@ holds only the arguments added after it. The empty argument
  // must survive as "[]".
  command.args({"-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh"});
  command.arg("with space").arg("").arg("--zoom").arg("é\"'");
  const auto events = run_to_end(command);
  EXPECT_EQ(pieces(events, Kind::Stdout),
            (std::vector<std::string>{"[with space]\n", "[]\n", "[--zoom]\n", "[é\"']\n"}));
}

TEST(Runner, EnvironmentIsInheritedWithTheCommandsOwnVariables) {
  ::setenv("OV_RUNNER_INHERITED", "kept", 1);
  ::setenv("OV_RUNNER_REPLACED", "old", 1);
  Command command = shell_script("env | grep '^OV_RUNNER_' | sort");
  // Setting the same name twice keeps the last value, and a value holding '=' is kept whole.
  command.env("OV_RUNNER_REPLACED", "first").env("OV_RUNNER_REPLACED", "new").env("OV_RUNNER_ADDED", "a=b");
  const auto events = run_to_end(command);
  ::unsetenv("OV_RUNNER_INHERITED");
  ::unsetenv("OV_RUNNER_REPLACED");
  // grep and sort in the script keep this list independent of the rest of the environment and its
  // order.
  EXPECT_EQ(pieces(events, Kind::Stdout),
            (std::vector<std::string>{"OV_RUNNER_ADDED=a=b\n", "OV_RUNNER_INHERITED=kept\n", "OV_RUNNER_REPLACED=new\n"}));
}

TEST(Runner, InputIsAPipeThatStaysOpenWhileTheChildHandleLives) {
  auto spawned = shell_script("if [ -p /dev/stdin ]; then echo pipe; fi; cat; echo eof").spawn();
  ASSERT_TRUE(spawned.has_value()) << spawned.error().message;
  std::optional<CommandEvent> event;
  // The first event tells whether the child's standard input is a pipe.
  ASSERT_EQ(spawned->events.recv(event), RecvStatus::Value);
  EXPECT_EQ(event->data, "pipe\n");
  event.reset();
  // "cat" waits for the end of its input: nothing more comes until the handle is dropped.
  EXPECT_EQ(spawned->events.try_recv(event), RecvStatus::Empty);
  { Child dropped = std::move(spawned->child); }
  // Destroying the moved-out Child ends the input, so cat returns and the script's last line
  // arrives.
  ASSERT_EQ(spawned->events.recv(event), RecvStatus::Value);
  EXPECT_EQ(event->data, "eof\n");
}

TEST(Runner, StartFailuresAreErrors) {
  testing::TempFolder folder;
  const auto missing = Command(folder.path() / "nothing-here").spawn();
  ASSERT_FALSE(missing.has_value());
  // The message carries the system's error text for the failed start.
  EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos) << missing.error().message;

  const auto not_executable_path = folder.path() / "plain.txt";
  // write_file sets no execute permission, so starting this script fails with EACCES instead of
  // running it.
  testing::write_file(not_executable_path, "#!/bin/sh\necho hi\n");
  const auto not_executable = Command(not_executable_path).spawn();
  ASSERT_FALSE(not_executable.has_value());
  EXPECT_NE(not_executable.error().message.find("Permission denied"), std::string::npos)
      << not_executable.error().message;
}

TEST(Runner, SidecarIsLookedForBesideTheExecutable) {
  auto command = Command::sidecar("wkhtmltopdf");
  ASSERT_TRUE(command.has_value()) << command.error().message;
  // The sidecar is expected in the folder named by OV_TEST_BINARY_DIR, which executable_dir must
  // also report for this test binary.
  EXPECT_EQ(command->program(), std::filesystem::path(OV_TEST_BINARY_DIR) / "wkhtmltopdf");
  auto dir = executable_dir();
  ASSERT_TRUE(dir.has_value());
  EXPECT_EQ(*dir, std::filesystem::path(OV_TEST_BINARY_DIR));
}

}  // namespace
}  // namespace ov::shell
