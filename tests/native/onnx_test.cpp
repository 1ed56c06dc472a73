#include "onnx.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_handle.h"
#include "test_videos.h"

namespace {

TEST(OnnxSession, CreatedFromBytesInMemoryAndRun) {
  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/double.onnx");
  ASSERT_TRUE(bytes) << bytes.error().message;
  auto session = ov::onnx::Session::from_bytes(*bytes);
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->input_names(), std::vector<std::string>{"x"});
  auto shape = session->input_shape(0);
  ASSERT_TRUE(shape);
  EXPECT_EQ(*shape, (std::vector<std::int64_t>{1, 4}));

  std::array<float, 4> input{1.5f, -2.0f, 0.0f, 3.25f};
  const std::array<std::int64_t, 2> dims{1, 4};
  auto tensor = ov::onnx::float_tensor(input, dims);
  ASSERT_TRUE(tensor) << tensor.error().message;
  auto outputs = session->run("x", **tensor, {"y"});
  ASSERT_TRUE(outputs) << outputs.error().message;
  auto info = ov::onnx::tensor_info(*outputs->at(0));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  ASSERT_EQ(info->element_count, 4u);
  const auto* y = static_cast<const float*>(*ov::onnx::tensor_data(*outputs->at(0)));
  EXPECT_EQ(std::vector<float>(y, y + 4), (std::vector<float>{3.0f, -4.0f, 0.0f, 6.5f}));
}

TEST(OnnxSession, ErrorsAreValues) {
  const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
  EXPECT_FALSE(ov::onnx::Session::from_bytes(garbage));

  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/double.onnx");
  ASSERT_TRUE(bytes);
  auto session = ov::onnx::Session::from_bytes(*bytes);
  ASSERT_TRUE(session);
  std::array<float, 4> input{};
  const std::array<std::int64_t, 2> dims{1, 4};
  auto tensor = ov::onnx::float_tensor(input, dims);
  ASSERT_TRUE(tensor);
  auto missing = session->run("x", **tensor, {"output0"});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("output0"), std::string::npos);
}

// A library older than the headers answers no table for their API version: that is a clear error
// value, never a null table to dereference.
TEST(OnnxSession, AnApiVersionTheLibraryLacksIsAClearError) {
  auto table = ov::onnx::api_table();
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_NE(*table, nullptr);
  auto newer = ov::onnx::api_table_for(ORT_API_VERSION + 1000);
  ASSERT_FALSE(newer);
  EXPECT_NE(newer.error().message.find("does not offer API version " + std::to_string(ORT_API_VERSION + 1000)),
            std::string::npos)
      << newer.error().message;
  EXPECT_NE(newer.error().message.find("(version 1."), std::string::npos) << newer.error().message;
}

// An environment variable set for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    ::setenv(name, value.c_str(), 1);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    if (before_) {
      ::setenv(name_, before_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// While it lives, the process can open no further file: its limit is what it holds now. applied()
// tells whether the limit took hold; without it a test would pass without meeting the limit.
class NoNewDescriptors {
 public:
  NoNewDescriptors() {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
    // A new descriptor takes the lowest free number (0 when standard input is closed): a limit of
    // that number refuses every new one.
    const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowest_free < 0) return;
    ::close(lowest_free);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
    applied_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  NoNewDescriptors(const NoNewDescriptors&) = delete;
  NoNewDescriptors& operator=(const NoNewDescriptors&) = delete;
  ~NoNewDescriptors() {
    if (applied_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  bool applied() const { return applied_; }

 private:
  rlimit saved_{};
  bool applied_ = false;
};

// output0 of a pose fixture over a grey input, copied out.
std::vector<float> pose_fixture_output(const ov::onnx::Session& session) {
  std::vector<float> input(3 * 480 * 480, 0.5f);
  const std::array<std::int64_t, 4> dims{1, 3, 480, 480};
  auto tensor = ov::onnx::float_tensor(input, dims);
  if (!tensor) return {};
  auto outputs = session.run("images", **tensor, {"output0"});
  if (!outputs) return {};
  auto info = ov::onnx::tensor_info(*outputs->at(0));
  const auto* data = static_cast<const float*>(*ov::onnx::tensor_data(*outputs->at(0)));
  return std::vector<float>(data, data + info->element_count);
}

// A session over a prepared model reads its weights from the prepared bytes: it must keep them alive
// after the model's own handle is gone, and answer as a session built from the file.
TEST(PreparedModel, SessionsAnswerAsFromTheFileAndOutliveTheHandle) {
  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/pose_person.onnx");
  ASSERT_TRUE(bytes);
  auto own = ov::onnx::Session::from_bytes(*bytes);
  ASSERT_TRUE(own) << own.error().message;
  const auto expected = pose_fixture_output(*own);
  ASSERT_EQ(expected.size(), 56u * 2u);

  std::optional<ov::onnx::Session> session;
  {
    auto prepared = ov::onnx::PreparedModel::prepare(*bytes);
    ASSERT_TRUE(prepared) << prepared.error().message;
    // ONNX Runtime's own format (a flatbuffer marked "ORTM"), not the file again.
    ASSERT_GT(prepared->bytes().size(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(prepared->bytes().data()) + 4, 4), "ORTM");
    auto made = ov::onnx::Session::from_prepared(*prepared);
    ASSERT_TRUE(made) << made.error().message;
    session.emplace(std::move(*made));
  }
  EXPECT_EQ(session->output_names(), std::vector<std::string>{"output0"});
  EXPECT_EQ(pose_fixture_output(*session), expected);

  const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
  EXPECT_FALSE(ov::onnx::PreparedModel::prepare(garbage));
}

// Every worker of a pool asks for its session at the same moment: one prepares, all get a session.
TEST(SharedModel, SessionsForManyThreadsAtOnce) {
  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/pose_person.onnx");
  ASSERT_TRUE(bytes);
  ov::onnx::SharedModel shared(*bytes);
  std::vector<std::optional<ov::onnx::Session>> sessions(6);
  std::vector<std::thread> threads;
  for (auto& slot : sessions) {
    threads.emplace_back([&shared, &slot] {
      auto session = shared.open_session();
      if (session) slot.emplace(std::move(*session));
    });
  }
  for (auto& thread : threads) thread.join();
  auto own = ov::onnx::Session::from_bytes(*bytes);
  ASSERT_TRUE(own);
  for (const auto& session : sessions) {
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(pose_fixture_output(*session), pose_fixture_output(*own));
  }
}

// Preparing leaves nothing on disk, not even for a moment: a program that ends at once (a close or a
// signal during the first seconds of an analysis) runs no destructor that could remove it again.
TEST(SharedModel, PreparingWritesNothingToTheTemporaryFolder) {
  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/pose_person.onnx");
  ASSERT_TRUE(bytes);
  const auto temporary = ov::testing::scratch_dir("prepare-tmp");
  const ScopedEnvironment tmpdir("TMPDIR", temporary.string());
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, temporary.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  {
    ov::onnx::SharedModel shared(*bytes);
    auto first = shared.open_session();
    auto second = shared.open_session();
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second) << second.error().message;
  }
  alignas(inotify_event) char events[4096];
  const auto got = ::read(watch, events, sizeof events);
  ::close(watch);
  std::vector<std::string> created;
  for (ssize_t at = 0; at < got;) {
    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
    created.emplace_back(event->len > 0 ? event->name : "?");
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
  EXPECT_EQ(created, std::vector<std::string>{});
}

// Where nothing can be prepared (here: no file descriptor left for the file in memory), each session
// is built from the file's bytes instead: the analysis still runs. A model ONNX Runtime rejects is an
// error every time.
TEST(SharedModel, WhereNothingCanBePreparedEachSessionHoldsItsOwn) {
  auto bytes = ov::read_whole_file(OV_FIXTURE_DIR "/pose_person.onnx");
  ASSERT_TRUE(bytes);
  auto own = ov::onnx::Session::from_bytes(*bytes);
  ASSERT_TRUE(own);
  const auto expected = pose_fixture_output(*own);
  std::optional<ov::onnx::Session> first, second;
  {
    ov::onnx::SharedModel shared(*bytes);
    const NoNewDescriptors limit;
    ASSERT_TRUE(limit.applied());
    // The limit holds where it matters: the model cannot be prepared, so the sessions below come
    // from the fallback.
    auto refused = ov::onnx::PreparedModel::prepare(*bytes);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("file in memory"), std::string::npos) << refused.error().message;
    auto made_first = shared.open_session();
    auto made_second = shared.open_session();
    ASSERT_TRUE(made_first) << made_first.error().message;
    ASSERT_TRUE(made_second) << made_second.error().message;
    first.emplace(std::move(*made_first));
    second.emplace(std::move(*made_second));
  }
  EXPECT_EQ(pose_fixture_output(*first), expected);
  EXPECT_EQ(pose_fixture_output(*second), expected);

  ov::onnx::SharedModel garbage(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  EXPECT_FALSE(garbage.open_session());
  EXPECT_FALSE(garbage.open_session());
}

}  // namespace

namespace {

TEST(ReadWholeFile, MissingFilesAndFoldersAreErrors) {
  EXPECT_FALSE(ov::read_whole_file(OV_FIXTURE_DIR "/no-such-file.onnx"));
  auto folder = ov::read_whole_file(OV_FIXTURE_DIR);
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().message.find("folder"), std::string::npos);
}

}  // namespace
