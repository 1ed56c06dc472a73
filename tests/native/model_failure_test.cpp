// What a model that cannot be loaded is reported as. A file that is gone, cannot be read or is no
// model: the models are missing, and the page says to install the application again. Memory that runs
// out while a model is read or its session is built: the file is not at fault, so the reason says the
// memory ran out, under the code for any other failure, and names the file. The memory runs out for
// real: each case runs in a child process whose address space is capped a little above what it uses.
// A program of its own: a heap that other tests left with large free blocks would serve what the cap
// should refuse.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "last_handler.h"
#include "recording_app_handle.h"
#include "test_workers.h"
#include "yolo.h"

namespace {

namespace fs = std::filesystem;
using ov::testing::RecordingAppHandle;

const fs::path kFixtures = OV_FIXTURE_DIR;
constexpr std::size_t kMiB = 1024 * 1024;

// What stands under the model's name.
enum class Content { kMissing, kFolder, kNotAModel, kHeavy };
// What the child does with it: what a worker does with a classifier (read it and build its session),
// what the analysis does with the pose model (read it once), and what a worker then does with it.
enum class Step { kLoadClassifier, kReadPoseModel, kOpenPoseSessions };

struct Failure {
  std::string code;
  bool out_of_memory = false;
  std::string message;
};

// The fixture models in place (see fixture_model_resources), with `file` replaced by `content`;
// pose_heavy.onnx is a valid model whose session needs about three times its 14 MB.
fs::path resources_with(const std::string& name, const std::string& file, Content content) {
  const fs::path dir = ov::testing::fixture_model_resources("failure-" + name, file);
  const fs::path path = dir / "models" / file;
  switch (content) {
    case Content::kMissing: break;
    case Content::kFolder: fs::create_directories(path); break;
    case Content::kNotAModel: std::ofstream(path) << "not a model"; break;
    case Content::kHeavy: fs::copy_file(kFixtures / "pose_heavy.onnx", path); break;
  }
  return dir;
}

// Caps this process's address space at what it uses now plus `headroom`. Large blocks are then taken
// from the system each on its own, so no heap left free by earlier tests serves them and the cap is
// met where a model's bytes or weights are allocated.
bool cap_memory(std::size_t headroom) {
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  rlimit limit{};
  if (pages == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) return false;
  limit.rlim_cur = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + headroom;
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

ov::Result<void> run_step(Step step, const RecordingAppHandle& app, std::optional<std::size_t> headroom) {
  // The pool reads the pose model before its workers build their sessions: read here without the cap.
  std::optional<ov::onnx::SharedModel> pose_model;
  if (step == Step::kOpenPoseSessions) {
    auto bytes = ov::read_model(app, ov::kPoseModelFile);
    if (!bytes) return ov::make_error("setting up: " + bytes.error().message);
    pose_model.emplace(std::move(*bytes));
  }
  if (headroom && !cap_memory(*headroom)) return ov::make_error("setting up: the address space cannot be capped");
  switch (step) {
    case Step::kLoadClassifier: {
      auto session = ov::load_model(app, ov::kUpperModelFile);
      if (!session) return session.error();
      return {};
    }
    case Step::kReadPoseModel: {
      auto bytes = ov::read_model(app, ov::kPoseModelFile);
      if (!bytes) return bytes.error();
      return {};
    }
    case Step::kOpenPoseSessions: {
      auto sessions = ov::open_pose_sessions(app, *pose_model);
      if (!sessions) return sessions.error();
      return {};
    }
  }
  return ov::make_error("setting up: no such step");
}

// Runs the step in a child process and gives back the failure it ended with (none where it succeeded),
// or a text on what went wrong with the child itself.
std::optional<Failure> in_child(Step step, const fs::path& resources, std::optional<std::size_t> headroom,
                                std::string& trouble) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    trouble = "no pipe";
    return std::nullopt;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    RecordingAppHandle app(resources);
    const auto outcome = run_step(step, app, headroom);
    std::string report = outcome ? "ok" : outcome.error().code + "\n" + (outcome.error().out_of_memory ? "1" : "0") +
                                              "\n" + outcome.error().message;
    for (std::string_view left = report; !left.empty();) {
      const ssize_t n = ::write(pipe_ends[1], left.data(), left.size());
      if (n <= 0) break;
      left.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    trouble = "the child did not end normally (status " + std::to_string(status) + ")";
    return std::nullopt;
  }
  if (report == "ok") return std::nullopt;
  std::istringstream lines(report);
  Failure failure;
  std::string oom;
  std::getline(lines, failure.code);
  std::getline(lines, oom);
  failure.out_of_memory = oom == "1";
  failure.message.assign(std::istreambuf_iterator<char>(lines), {});
  return failure;
}

TEST(ModelFailure, MissingModelsOnlyWhereTheFileIsAtFault) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves the address space it checks and ends the program where memory runs out";
#endif
  // The runtime's environment is made once per process: made here, it does not count against a cap.
  {
    RecordingAppHandle warm(ov::testing::fixture_model_resources("failure-warm"));
    ASSERT_TRUE(ov::load_model(warm, ov::kUpperModelFile));
  }
  const struct {
    const char* name;
    std::string file;
    Content content;
    Step step;
    std::optional<std::size_t> headroom;
    std::optional<std::string> code;  // none: the step succeeds
    const char* says;                 // in the reason besides the file's name
  } cases[] = {
      {"gone", ov::kUpperModelFile, Content::kMissing, Step::kLoadClassifier, {}, "models_missing", "cannot open"},
      {"a folder", ov::kUpperModelFile, Content::kFolder, Step::kLoadClassifier, {}, "models_missing", "it is a folder"},
      {"no model", ov::kUpperModelFile, Content::kNotAModel, Step::kLoadClassifier, {}, "models_missing", "ONNX Runtime"},
      {"pose model gone", ov::kPoseModelFile, Content::kMissing, Step::kReadPoseModel, {}, "models_missing", "cannot open"},
      {"pose model no model", ov::kPoseModelFile, Content::kNotAModel, Step::kOpenPoseSessions, {}, "models_missing",
       "ONNX Runtime"},
      // The heavy model itself is sound: with room enough it loads.
      {"room enough", ov::kUpperModelFile, Content::kHeavy, Step::kLoadClassifier, {}, std::nullopt, ""},
      {"room enough for the pose model", ov::kPoseModelFile, Content::kHeavy, Step::kOpenPoseSessions, 400 * kMiB,
       std::nullopt, ""},
      // Reading the 14 MB takes up to 25 MiB (the bytes grow by doubling), a session of it over 80 MiB.
      // Where ONNX Runtime runs out part way into some of its steps, it ends the program with an
      // assertion of its own (with 28 to 56 MiB left for the pose model's session, 48 to 72 MiB for
      // another's): the amounts here stay clear of those.
      {"memory out while read", ov::kUpperModelFile, Content::kHeavy, Step::kLoadClassifier, 8 * kMiB, "other",
       "cannot read"},
      {"memory out while its session is built", ov::kUpperModelFile, Content::kHeavy, Step::kLoadClassifier, 36 * kMiB,
       "other", "ONNX Runtime"},
      {"pose model: memory out while read", ov::kPoseModelFile, Content::kHeavy, Step::kReadPoseModel, 8 * kMiB, "other",
       "cannot read"},
      {"pose model: memory out while its session is built", ov::kPoseModelFile, Content::kHeavy,
       Step::kOpenPoseSessions, 12 * kMiB, "other", "ONNX Runtime"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string trouble;
    const auto failure = in_child(c.step, resources_with(c.name, c.file, c.content), c.headroom, trouble);
    ASSERT_EQ(trouble, "");
    if (!c.code) {
      EXPECT_FALSE(failure) << failure->message;
      continue;
    }
    ASSERT_TRUE(failure) << "the step succeeded";
    EXPECT_EQ(failure->code, *c.code) << failure->message;
    EXPECT_NE(failure->message.find("\"" + c.file + "\""), std::string::npos) << failure->message;
    EXPECT_NE(failure->message.find(c.says), std::string::npos) << failure->message;
    const bool exhausted = *c.code == "other";
    EXPECT_EQ(failure->out_of_memory, exhausted) << failure->message;
    EXPECT_EQ(failure->message.find(ov::kOutOfMemory) != std::string::npos, exhausted) << failure->message;
  }
}

}  // namespace
