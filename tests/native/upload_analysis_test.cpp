#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "extract.h"
#include "recording_app_handle.h"
#include "test_videos.h"
#include "test_workers.h"

namespace {

using ov::testing::RecordingAppHandle;
namespace fs = std::filesystem;

class UploadAnalysis : public ::testing::Test {
 protected:
  fs::path dir = ov::testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::shared_ptr<RecordingAppHandle> app =
      std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("upload"));
  // Each result says which video frame the worker was given.
  ov::WorkerBody body = ov::testing::echo_body(
      [](const ov::WorkerFrame& f) { return std::to_string(ov::testing::frame_index(f.image)); });

  std::vector<int> analysed_video_frames(const std::vector<ov::FrameResult>& results) {
    std::vector<int> out;
    for (const auto& r : results) out.push_back(std::stoi(r.labels[0]));
    return out;
  }
  std::vector<int> frame_numbers(const std::vector<ov::FrameResult>& results) {
    std::vector<int> out;
    for (const auto& r : results) out.push_back(r.frame_number);
    return out;
  }
};

TEST(SamplingStep, FromReportedFps) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double fps;
    std::int32_t step;
  } cases[] = {{30, 6},   {29.97, 5}, {25, 5},   {24, 4},     {23.976, 4}, {60, 12},   {9.99, 1},  {5, 1},
               {0, 1},    {-30, 1},   {std::nan(""), 1},     {2147483647.0, 429496729},          {1e300, 429496729},
               {inf, 429496729},      {-inf, 1}};
  for (const auto& c : cases) EXPECT_EQ(ov::sampling_step(c.fps), c.step) << c.fps;
}

// A capture over `frames` numbered 1x1 frames that counts its grabs: the reading loop without a file.
// A damaged frame fails its read or grab and is gone; a stall fails one grab and leaves the frame for
// the next one (as OpenCV's grab does after 512 packets of another stream in a row).
class CountingCapture final : public cv::VideoCapture {
 public:
  CountingCapture(int frames, std::set<int> damaged = {}, std::set<int> stalls = {})
      : frames_(frames), damaged_(std::move(damaged)), stalls_(std::move(stalls)) {}
  bool read(cv::OutputArray image) override {
    image.release();
    if (position_ >= frames_ || damaged_.contains(position_)) {
      position_ = std::min(position_ + 1, frames_);
      return false;
    }
    cv::Mat(1, 1, CV_32SC1, cv::Scalar(position_++)).copyTo(image);
    return true;
  }
  bool grab() override {
    ++grabs;
    if (stalls_.erase(position_) > 0) return false;
    if (position_ >= frames_) return false;
    return !damaged_.contains(position_++);
  }
  long grabs = 0;

 private:
  int frames_;
  std::set<int> damaged_;
  std::set<int> stalls_;
  int position_ = 0;
};

std::vector<int> every(int period, int from, int to) {
  std::vector<int> out;
  for (int f = from; f < to; f += period) out.push_back(f);
  return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReadingLoop, ReadsAndGrabsThatFailNowAndThenKeepThePattern) {
  const std::int32_t huge = ov::sampling_step(std::numeric_limits<double>::infinity());
  const struct {
    const char* what;
    int frames;
    std::int32_t step;
    std::set<int> damaged, stalls;
    std::vector<int> read;  // video frames handed on
  } cases[] = {
      {"intact, ends inside the last sample's grabs", 45, 6, {}, {}, every(7, 0, 45)},
      {"intact, ends right after the last sample", 44, 6, {}, {}, every(7, 0, 44)},
      {"intact at step 1", 9, 1, {}, {}, {0, 2, 4, 6, 8}},
      {"no frames", 0, 6, {}, {}, {}},
      {"absurd frame rate: ends soon after the last frame", 3, huge, {}, {}, {0}},
      // The failed grab counts as a pass: one frame later from there on, as a real file shows it.
      {"a grab stalls once", 81, 6, {}, {38}, every(7, 0, 36) + every(7, 41, 81)},
      {"a sampled frame does not decode", 250, 6, {119}, {}, every(7, 0, 119) + every(7, 126, 250)},
      {"a run of frames does not decode", 250, 6, {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112},
       {}, every(7, 0, 99) + every(7, 119, 250)},
      {"a grabbed frame does not decode", 60, 6, {30}, {}, every(7, 0, 30) + every(7, 35, 60)},
  };
  for (const auto& c : cases) {
    CountingCapture capture(c.frames, c.damaged, c.stalls);
    std::vector<int> read;
    std::vector<std::int32_t> numbers;
    auto handed = ov::read_sampled_frames(capture, c.step, [&](ov::WorkerFrame frame) -> ov::Result<void> {
      read.push_back(frame.image.at<std::int32_t>(0, 0));
      numbers.push_back(frame.frame_number);
      return {};
    });
    ASSERT_TRUE(handed) << c.what;
    EXPECT_EQ(*handed, read.size()) << c.what;
    EXPECT_EQ(read, c.read) << c.what;
    for (auto number : numbers) EXPECT_EQ(number % c.step, 0) << c.what;
    // The end of the file costs a few hundred failed grabs, whatever the step.
    EXPECT_LE(capture.grabs, c.frames + 300) << c.what;
  }
}

TEST_F(UploadAnalysis, ThirtyFpsReadsEverySeventhFrame) {
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk.avi", 30, 45));
  auto results = ov::analyse_video_frames(app, (dir / "talk.avi").string(), body);
  ASSERT_TRUE(results) << results.error().message;
  EXPECT_EQ(analysed_video_frames(*results), (std::vector<int>{0, 7, 14, 21, 28, 35, 42}));  // ceil(45 / 7)
  EXPECT_EQ(frame_numbers(*results), (std::vector<int>{0, 6, 12, 18, 24, 30, 36}));
}

TEST_F(UploadAnalysis, LowFpsSamplesEveryOtherFrame) {
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "slow.avi", 5, 9));
  auto results = ov::analyse_video_frames(app, (dir / "slow.avi").string(), body);
  ASSERT_TRUE(results);
  EXPECT_EQ(analysed_video_frames(*results), (std::vector<int>{0, 2, 4, 6, 8}));
  EXPECT_EQ(frame_numbers(*results), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(UploadAnalysis, SampleKGoesToWorkerKModW) {
  // 30 fps gives step 6, so pass counters (0, 6, 12, ...) and sample indices (0, 1, 2, ...) differ:
  // spreading by the pass counter would pile every sample onto a few workers.
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk.avi", 30, 140));
  ov::WorkerBody by_worker = ov::testing::echo_body([](const ov::WorkerFrame&) {
    std::ostringstream id;
    id << std::this_thread::get_id();
    return id.str();
  });
  auto results = ov::analyse_video_frames(app, (dir / "talk.avi").string(), by_worker);
  ASSERT_TRUE(results) << results.error().message;
  ASSERT_EQ(results->size(), 20u);
  const std::size_t workers = ov::pose_worker_count(ov::available_processors());
  std::set<std::string> first_round;
  for (std::size_t k = 0; k < results->size(); ++k) {
    EXPECT_EQ((*results)[k].labels[0], (*results)[k % workers].labels[0]) << "sample " << k;
    if (k < workers) first_round.insert((*results)[k].labels[0]);
  }
  EXPECT_EQ(first_round.size(), std::min<std::size_t>(workers, results->size()));
}

TEST_F(UploadAnalysis, EventsInOrderAndTheRecord) {
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk \"één\".avi", 30, 70));
  const auto path = (dir / "talk \"één\".avi").string();
  ov::run_video_analysis(app, path, body);

  const auto events = app->events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().name, "processing-navigate");
  EXPECT_EQ(events.front().payload, "\"results\"");
  EXPECT_EQ(events.back().name, "processing-results");
  // The frame count is exact here, so every total is the 10 samples; 10 is no multiple of 4, so no
  // event shows the end.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].name, "processing-loading");
    const auto pair = nlohmann::json::parse(events[i].payload);
    EXPECT_EQ(pair[1], 10);
    EXPECT_LT(pair[0].get<int>(), 10);
  }

  const auto record = nlohmann::json::parse(events.back().payload);
  EXPECT_EQ(record["length"], 10);
  EXPECT_EQ(record["video_path"], path);
  EXPECT_EQ(record["title"], "talk \"één\".avi");
  EXPECT_EQ(record["entry"], "talk \"één\".avi-" + std::to_string(record["date"].get<std::uint64_t>()));
  EXPECT_EQ(record["group"], "no-group");
  EXPECT_EQ(record["version"], "1.0.0");
  EXPECT_TRUE(record["reflection"].empty());
  EXPECT_GT(record["date"].get<std::uint64_t>(), 1700000000000u);
}

// Wraps a RecordingAppHandle and notes, with each progress event, how many results the workers had sent.
class ProgressWitness final : public ov::AppHandle {
 public:
  explicit ProgressWitness(std::shared_ptr<RecordingAppHandle> inner) : inner_(std::move(inner)) {}
  ov::Result<void> emit(std::string_view event, std::string payload_json) const override {
    if (event == "processing-loading") {
      std::lock_guard lock(mutex_);
      produced_at_event_.push_back(produced.load());
    }
    return inner_->emit(event, std::move(payload_json));
  }
  ov::Result<fs::path> resource_dir() const override { return inner_->resource_dir(); }
  ov::Result<std::vector<std::uint8_t>> read_file(const fs::path& path) const override { return inner_->read_file(path); }
  std::string version() const override { return inner_->version(); }
  std::vector<std::uint64_t> produced_at_event() const {
    std::lock_guard lock(mutex_);
    return produced_at_event_;
  }
  mutable std::atomic<std::uint64_t> produced = 0;

 private:
  std::shared_ptr<RecordingAppHandle> inner_;
  mutable std::mutex mutex_;
  mutable std::vector<std::uint64_t> produced_at_event_;
};

TEST_F(UploadAnalysis, ProgressComesFromTheFirstResultsOnAndSpreadsOverTheRun) {
  // Workers slower than the reading, as with the real models: before, every result waited for the end
  // of the reading, and the first progress came with the last few frames.
  const std::size_t workers = ov::pose_worker_count(ov::available_processors());
  const auto samples = static_cast<int>(40 * workers);  // a multiple of 4: the last event shows the end
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk.avi", 30, 7 * samples));
  auto witness = std::make_shared<ProgressWitness>(app);
  ov::WorkerBody slow = ov::testing::echo_body([&witness](const ov::WorkerFrame& f) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++witness->produced;
    return std::to_string(ov::testing::frame_index(f.image));
  });
  ov::run_video_analysis(witness, (dir / "talk.avi").string(), slow);

  const auto events = app->events();
  ASSERT_EQ(events.back().name, "processing-results");
  const auto record = nlohmann::json::parse(events.back().payload);
  EXPECT_EQ(record["length"], samples);

  const auto produced = witness->produced_at_event();
  ASSERT_GE(produced.size(), 2u);
  EXPECT_LE(produced.front(), static_cast<std::uint64_t>(samples / 4)) << "first progress after a quarter";
  int last_percent = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    const auto pair = nlohmann::json::parse(events[i].payload);
    const auto done = pair[0].get<int>();
    const auto total = pair[1].get<int>();
    EXPECT_EQ(total, samples);  // the frame count is exact here
    EXPECT_TRUE(done < total || i + 2 == events.size()) << "100 % only at the end";
    EXPECT_GE(done * 100 / total, last_percent) << "progress never goes back";
    last_percent = done * 100 / total;
  }
  EXPECT_EQ(events[events.size() - 2].payload, "[" + std::to_string(samples) + "," + std::to_string(samples) + "]");
  // A pass of the collection takes at most one result per worker: no gap is longer than a few passes.
  for (std::size_t i = 1; i < produced.size(); ++i) {
    EXPECT_LE(produced[i] - produced[i - 1], 6 * workers) << "between progress events " << i - 1 << " and " << i;
  }
}

// Inputs that yield no frame at all are no presentation: the analysis ends with a reason instead of a
// record of length 0 that grades an empty talk.
TEST_F(UploadAnalysis, InputsWithoutFramesEndWithAReason) {
  std::ofstream(dir / "notes.mp4") << "this is not a video";
  std::ofstream(dir / "empty.mp4");
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "whole.avi", 30, 30));
  fs::copy_file(dir / "whole.avi", dir / "header.avi");
  fs::resize_file(dir / "header.avi", 300);  // cut inside the header, before the first frame
  fs::create_directories(dir / "folder.mp4");
  // The code tells the page which of its own texts to show; the reason stays the core's detail.
  const struct {
    fs::path path;
    const char* code;
  } cases[] = {{dir / "missing.mp4", "cannot_open"}, {dir / "notes.mp4", "not_a_video"},
               {dir / "empty.mp4", "not_a_video"},   {dir / "header.avi", "not_a_video"},
               {dir / "folder.mp4", "not_a_video"}};
  for (const auto& c : cases) {
    auto local = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("upload"));
    ov::run_video_analysis(local, c.path.string(), body);
    ASSERT_EQ(local->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"})) << c.path;
    const auto payload = nlohmann::json::parse(local->events().back().payload);
    EXPECT_EQ(payload.at("code"), c.code) << c.path;
    const auto reason = payload.at("reason").get<std::string>();
    EXPECT_NE(reason.find("video"), std::string::npos) << c.path << ": " << reason;
  }
}

TEST_F(UploadAnalysis, MissingPoseModelEndsWithTheModelsCode) {
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk.avi", 30, 30));
  auto local = std::make_shared<RecordingAppHandle>(ov::testing::scratch_dir("upload-no-models"));
  ov::run_video_analysis(local, (dir / "talk.avi").string(), body);
  ASSERT_EQ(local->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"}));
  const auto payload = nlohmann::json::parse(local->events().back().payload);
  EXPECT_EQ(payload.at("code"), "models_missing");
  EXPECT_NE(payload.at("reason").get<std::string>().find("yolov8n-pose.onnx"), std::string::npos) << payload;
}

// Any model file the workers cannot load (gone, or not a model) is a models failure that names the
// file, not "the worker has ended": the page then says the models are missing.
TEST_F(UploadAnalysis, AModelThatCannotBeLoadedEndsWithTheModelsCodeAndItsName) {
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk.avi", 30, 30));
  const struct {
    std::string missing, garbled, named;
  } cases[] = {
      {ov::kPoseModelFile, "", ov::kPoseModelFile}, {ov::kUpperModelFile, "", ov::kUpperModelFile},
      {ov::kLowerModelFile, "", ov::kLowerModelFile}, {"", ov::kPoseModelFile, ov::kPoseModelFile},
      {"", ov::kUpperModelFile, ov::kUpperModelFile}, {"", ov::kLowerModelFile, ov::kLowerModelFile},
  };
  for (const auto& c : cases) {
    auto local = std::make_shared<RecordingAppHandle>(ov::testing::fixture_model_resources("upload", c.missing, c.garbled));
    ov::run_video_analysis(local, (dir / "talk.avi").string(), ov::run_pose_worker);
    const auto names = local->event_names();
    ASSERT_FALSE(names.empty());
    ASSERT_EQ(names.back(), "processing-error") << c.named;
    EXPECT_EQ(std::count(names.begin(), names.end(), "processing-results"), 0);
    const auto payload = nlohmann::json::parse(local->events().back().payload);
    EXPECT_EQ(payload.at("code"), "models_missing") << payload;
    EXPECT_NE(payload.at("reason").get<std::string>().find(c.named), std::string::npos) << payload;
  }
  // The same folder with every model in place analyses the video.
  auto whole = std::make_shared<RecordingAppHandle>(ov::testing::fixture_model_resources("upload-whole"));
  ov::run_video_analysis(whole, (dir / "talk.avi").string(), ov::run_pose_worker);
  EXPECT_EQ(whole->event_names().back(), "processing-results");
}

// A loopback listener that takes connections and closes them at once, counting them.
class CountingListener {
 public:
  CountingListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    thread_ = std::thread([this] {
      while (!stopping_) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client >= 0) {
          ++accepted_;
          ::close(client);
        }
      }
    });
  }
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;
  ~CountingListener() {
    stop();
    ::close(fd_);
  }
  int port() const { return port_; }
  // Every connection made so far: those taken, and those still waiting in the backlog, which the
  // kernel fills as each client's connect returns. The listener takes no more after this.
  int connections() {
    stop();
    pollfd waiting{fd_, POLLIN, 0};
    while (::poll(&waiting, 1, 0) > 0) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) break;
      ++accepted_;
      ::close(client);
    }
    return accepted_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;

  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }
};

// A file received from someone else must not make the program reach out: a text file named like a
// video that holds an HLS playlist of http addresses is no video, and nothing fetches its segments.
TEST_F(UploadAnalysis, APlaylistNamedLikeAVideoFetchesNothing) {
  CountingListener listener;
  ASSERT_GT(listener.port(), 0);
  const auto address = "http://127.0.0.1:" + std::to_string(listener.port());
  std::ofstream(dir / "talk.mp4") << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                                  << address << "/seg.ts\n#EXTINF:2.0,\n" << address << "/seg2.ts\n#EXT-X-ENDLIST\n";
  ov::run_video_analysis(app, (dir / "talk.mp4").string(), body);
  ASSERT_EQ(app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"}));
  EXPECT_EQ(nlohmann::json::parse(app->events().back().payload).at("code"), "not_a_video");
  // A connection made while the file was opened, before the analysis returned, has been taken or
  // waits in the backlog: counted either way, without a wait.
  EXPECT_EQ(listener.connections(), 0);
}

TEST_F(UploadAnalysis, TruncatedVideoCoversTheFramesBeforeTheCut) {
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "whole.avi", 30, 140));
  const auto whole = fs::file_size(dir / "whole.avi");
  fs::copy_file(dir / "whole.avi", dir / "cut.avi");
  fs::resize_file(dir / "cut.avi", whole / 2);
  auto results = ov::analyse_video_frames(app, (dir / "cut.avi").string(), body);
  ASSERT_TRUE(results) << results.error().message;
  EXPECT_GT(results->size(), 0u);
  EXPECT_LT(results->size(), 20u);  // the whole file gives 20 samples
  const auto frames = analysed_video_frames(*results);
  for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(frames[k], static_cast<int>(k * 7));
}

TEST_F(UploadAnalysis, PathWithNulIsAnError) {
  const std::string path = (dir / "a").string() + std::string(1, '\0') + "b.mp4";
  auto results = ov::analyse_video_frames(app, path, body);
  ASSERT_FALSE(results);
  ov::run_video_analysis(app, path, body);
  EXPECT_EQ(app->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"}));
}

TEST_F(UploadAnalysis, PathWithoutFileNameEndsWithAnError) {
  const std::string cases[] = {"", "/", "videos/..", "C:\\"};
  for (const auto& path : cases) {
    auto local = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("upload"));
    ov::run_video_analysis(local, path, body);
    EXPECT_EQ(local->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"})) << path;
  }
}

TEST_F(UploadAnalysis, TitleTakesTheLastComponentOfEitherSeparator) {
  const struct {
    std::string path, title;
  } cases[] = {{"/home/ann/talk.avi", "talk.avi"}, {"C:\\Users\\ann\\talk.mp4", "talk.mp4"},
               {"D:/mixed\\sep/x.mp4", "x.mp4"}, {"rel/dir/./", "dir"}};
  for (const auto& c : cases) {
    auto title = ov::file_title(c.path);
    ASSERT_TRUE(title) << c.path;
    EXPECT_EQ(*title, c.title);
  }

  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk.avi", 30, 3));
  const auto path = (dir / "talk.avi").string();
  ov::run_video_analysis(app, path, body);
  ASSERT_EQ(app->events().back().name, "processing-results");
  const auto record = nlohmann::json::parse(app->events().back().payload);
  EXPECT_EQ(record["title"], "talk.avi");
  EXPECT_EQ(record["video_path"], path);
}

TEST_F(UploadAnalysis, FailedEmitsEndTheAnalysis) {
  // 28 samples (ceil(196 / 7)), a multiple of 4: the last collection pass ends on it and sends
  // [28,28] whatever the pool size and however many results a pass takes.
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk.avi", 30, 196));
  const struct {
    const char* failing;
    std::vector<std::string> seen;
  } cases[] = {
      {"processing-navigate", {"processing-error"}},
      {"processing-loading", {"processing-navigate", "processing-error"}},
      // The record cannot reach the page: the page is told so instead of waiting.
      {"processing-results", {"processing-navigate", "processing-loading", "processing-error"}},
  };
  for (const auto& c : cases) {
    auto local = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("upload"));
    local->fail_emits_of(c.failing);
    ov::run_video_analysis(local, (dir / "talk.avi").string(), body);
    auto names = local->event_names();
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names, c.seen) << c.failing;
  }
}

// A file name that is not UTF-8 cannot travel in the record (JSON text): it is refused before anything
// is read, with a code the page explains (rename the file) and a reason that is valid text.
TEST_F(UploadAnalysis, AFileNameThatIsNotUtf8IsRefusedBeforeReading) {
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk\xff.avi", 30, 30));
  for (const auto& path : {(dir / "talk\xff.avi").string(), (dir / "gone\xff.mp4").string()}) {
    auto local = std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("upload"));
    ov::run_video_analysis(local, path, body);
    ASSERT_EQ(local->event_names(), (std::vector<std::string>{"processing-navigate", "processing-error"})) << path;
    const auto payload = nlohmann::json::parse(local->events().back().payload);
    EXPECT_EQ(payload.at("code"), "invalid_file_name") << path;
    EXPECT_NE(payload.at("reason").get<std::string>().find("rename the file"), std::string::npos) << payload;
  }
}

TEST_F(UploadAnalysis, DeadWorkersEndTheAnalysisWithoutHanging) {
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "talk.avi", 30, 60));
  ov::WorkerBody dies = [](const ov::AppHandlePtr&, ov::PoseModel, ov::Receiver<ov::WorkerFrame>& frames,
                           ov::Sender<ov::FrameResult>&) -> ov::Result<void> {
    std::optional<ov::WorkerFrame> first;
    frames.recv(first);
    return ov::make_error("classifier missing");
  };
  ov::run_video_analysis(app, (dir / "talk.avi").string(), dies);
  const auto names = app->event_names();
  EXPECT_EQ(names.back(), "processing-error");
  EXPECT_EQ(std::count(names.begin(), names.end(), "processing-results"), 0);
}

TEST(LongVideo, DurationAgainstTenMinutes) {
  const auto dir = ov::testing::scratch_dir("long");
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "short.avi", 30, 30));
  // 3 frames at 0.005 fps last 600 s exactly; 4 frames last 800 s.
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "exact.avi", 0.005, 3));
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "long.avi", 0.005, 4));
  std::ofstream(dir / "notes.mp4") << "not a video";
  const struct {
    fs::path path;
    bool is_long;
  } cases[] = {{dir / "short.avi", false}, {dir / "exact.avi", false}, {dir / "long.avi", true},
               {dir / "missing.mp4", false}, {dir / "notes.mp4", false}};
  for (const auto& c : cases) {
    auto answer = ov::is_long_video(c.path.string());
    EXPECT_EQ(answer.has_value() && *answer, c.is_long) << c.path;
  }
  EXPECT_FALSE(ov::is_long_video(std::string("a\0b", 3)));
}

}  // namespace
