// The reading loop and the progress on real files that are not clean all through: a picture that
// pauses while the sound runs on (OpenCV's grab fails once there), a few kilobytes of zeros in the
// middle of an H.264 clip (reads fail there, later frames decode), and MPEG-TS files joined with cat
// (OpenCV reports the first one's frame count). The files are made by OpenCV's writer and written
// again with FFmpeg's muxers (remux.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "extract.h"
#include "recording_app_handle.h"
#include "remux.h"
#include "test_videos.h"
#include "test_workers.h"

namespace {

namespace fs = std::filesystem;
using ov::testing::RecordingAppHandle;
using ov::testing::Remux;

// Each result says which video frame its worker was given.
const ov::WorkerBody kIndexBody =
    ov::testing::echo_body([](const ov::WorkerFrame& f) { return std::to_string(ov::testing::frame_index(f.image)); });

std::vector<int> analysed_frames(const std::vector<ov::FrameResult>& results) {
  std::vector<int> out;
  for (const auto& r : results) out.push_back(std::stoi(r.labels[0]));
  return out;
}

// Every `period`-th frame from 0 to below `end`, then from `resume` on in the same steps.
std::vector<int> every(int period, int end, int resume = -1, int last = -1) {
  std::vector<int> out;
  for (int f = 0; f < end; f += period) out.push_back(f);
  for (int f = resume; resume >= 0 && f <= last; f += period) out.push_back(f);
  return out;
}

class DamagedVideo : public ::testing::Test {
 protected:
  fs::path dir = ov::testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::shared_ptr<RecordingAppHandle> app =
      std::make_shared<RecordingAppHandle>(ov::testing::placeholder_resources("damaged"));
};

TEST_F(DamagedVideo, APauseInThePictureDoesNotShiftTheSamples) {
  // 81 FFV1 frames at 30 fps whose picture stops for a second after frame 37 while 48 kHz sound runs
  // on in packets of 64 samples: 750 packets of sound in a row, more than OpenCV's grab passes over,
  // so one grab fails there and the next one gets frame 38.
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "clip.avi", 30, 81, "FFV1"));
  Remux how{"matroska"};
  how.audio_seconds = 81.0 / 30 + 1;
  how.audio_rate = 48000;
  how.audio_packet = 64;
  how.pause_after = 37;
  how.pause_seconds = 1.0;
  ASSERT_EQ(ov::testing::remux_video(dir / "clip.avi", dir / "paused.mkv", how), "");
  {
    // The file does what it is made for: all 81 frames come, and one grab fails, before frame 38.
    cv::VideoCapture capture((dir / "paused.mkv").string(), cv::CAP_FFMPEG);
    std::vector<int> failed_before;
    for (int got = 0, tries = 0; got < 81 && tries < 200; ++tries) {
      if (capture.grab()) {
        ++got;
      } else {
        failed_before.push_back(got);
      }
    }
    ASSERT_EQ(failed_before, std::vector<int>{38});
  }
  auto results = ov::analyse_video_frames(app, (dir / "paused.mkv").string(), kIndexBody);
  ASSERT_TRUE(results) << results.error().message;
  // Step 6: every seventh frame, the failed grab counting as a pass (so 41, not 38 or 42, follows 35).
  EXPECT_EQ(analysed_frames(*results), every(7, 36, 41, 80));
}

// 250 frames of H.264 at 25 fps, 320 x 240, each frame's index painted under a grain of noise that
// makes every frame a few kilobytes (as in a real video), so that 4 KB of zeros spoil only a frame or
// two.
fs::path grainy_h264(const fs::path& path) {
  cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('a', 'v', 'c', '1'), 25, cv::Size(320, 240));
  EXPECT_TRUE(writer.isOpened());
  cv::RNG random(17);
  cv::Mat grain(240, 320, CV_16SC3);
  for (int i = 0; i < 250; ++i) {
    cv::Mat frame(240, 320, CV_16SC3, cv::Scalar::all(0));
    frame(cv::Rect(0, 0, 160, 240)).setTo(cv::Scalar::all(((i >> 4) & 15) * 16 + 8));
    frame(cv::Rect(160, 0, 160, 240)).setTo(cv::Scalar::all((i & 15) * 16 + 8));
    random.fill(grain, cv::RNG::NORMAL, 0, 6);
    cv::Mat grainy;
    cv::add(frame, grain, frame);
    frame.convertTo(grainy, CV_8UC3);
    writer.write(grainy);
  }
  return path;
}

TEST_F(DamagedVideo, ZerosInTheMiddleDoNotEndTheAnalysis) {
  const auto clip = grainy_h264(dir / "clip.mp4");
  const auto intact = ov::analyse_video_frames(app, clip.string(), kIndexBody);
  ASSERT_TRUE(intact) << intact.error().message;
  EXPECT_EQ(analysed_frames(*intact), every(6, 250));  // 42 samples, the pattern of every intact file

  fs::copy_file(clip, dir / "damaged.mp4");
  {
    std::fstream file(dir / "damaged.mp4", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(fs::file_size(clip) / 2));
    const std::string zeros(4096, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  const auto damaged = ov::analyse_video_frames(app, (dir / "damaged.mp4").string(), kIndexBody);
  ASSERT_TRUE(damaged) << damaged.error().message;
  // A few frames do not decode (FFmpeg itself skips two, one more comes out patched from its
  // neighbours); the reading goes on past them, on the same pattern, to the end of the file.
  const auto frames = analysed_frames(*damaged);
  const auto pattern = every(6, 250);
  ASSERT_GE(frames.size(), pattern.size() - 2) << ::testing::PrintToString(frames);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + 17, frames.begin())) << ::testing::PrintToString(frames);
  EXPECT_TRUE(std::equal(pattern.end() - 15, pattern.end(), frames.end() - 15)) << ::testing::PrintToString(frames);
}

// Workers that answer each frame a few milliseconds late, some later than others.
void late_worker(ov::Receiver<ov::WorkerFrame> frames, ov::Sender<ov::FrameResult> results) {
  for (;;) {
    std::optional<ov::WorkerFrame> frame;
    if (frames.recv(frame) == ov::RecvStatus::Disconnected || frame->frame_number < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + frame->frame_number * 7 % 11));
    results.send(ov::FrameResult{{"x", "no_detection"}, frame->frame_number});
  }
}

TEST_F(DamagedVideo, ProgressNeverGoesBackWhenTheFrameCountIsWrong) {
  // Three MPEG-TS files joined with cat: OpenCV reports the first one's 100 frames, 300 are read.
  ASSERT_TRUE(ov::testing::write_indexed_video(dir / "clip.mp4", 25, 100, "avc1"));
  ASSERT_EQ(ov::testing::remux_video(dir / "clip.mp4", dir / "part.ts", Remux{"mpegts"}), "");
  {
    std::ofstream joined(dir / "joined.ts", std::ios::binary);
    for (int k = 0; k < 3; ++k) joined << std::ifstream(dir / "part.ts", std::ios::binary).rdbuf();
  }
  cv::VideoCapture capture((dir / "joined.ts").string(), cv::CAP_FFMPEG);
  const std::int32_t step = ov::sampling_step(capture.get(cv::CAP_PROP_FPS));
  const auto reported = static_cast<std::uint64_t>(capture.get(cv::CAP_PROP_FRAME_COUNT));
  ASSERT_EQ(step, 5);
  ASSERT_LT(reported, 150u) << "the file must under-report its frames";
  const std::uint64_t estimate = (reported + step) / (step + 1);

  // A pool of four workers, whatever the machine, as the analysis composes it.
  constexpr std::size_t kWorkers = 4;
  std::vector<ov::PoseWorker> pool;
  std::vector<std::thread> threads;
  for (std::size_t k = 0; k < kWorkers; ++k) {
    auto [frame_sender, frame_receiver] = ov::channel<ov::WorkerFrame>();
    auto [result_sender, result_receiver] = ov::channel<ov::FrameResult>();
    pool.emplace_back(std::move(frame_sender), std::move(result_receiver));
    threads.emplace_back(late_worker, std::move(frame_receiver), std::move(result_sender));
  }
  ov::ReadingCollection collection(pool, app, estimate);
  auto handed = ov::read_sampled_frames(capture, step, [&](ov::WorkerFrame frame) {
    return collection.hand_over(static_cast<std::size_t>(frame.frame_number / step) % kWorkers, std::move(frame));
  });
  ASSERT_TRUE(handed) << handed.error().message;
  EXPECT_EQ(*handed, 50u);  // ceil(300 / 6)
  const std::size_t while_reading = app->events().size();
  auto results = ov::collect_results(pool, *handed, collection.progress());
  ASSERT_TRUE(results) << results.error().message;
  ASSERT_TRUE(ov::stop_pose_workers(pool));
  for (auto& thread : threads) thread.join();

  const auto events = app->events();
  ASSERT_GT(while_reading, 5u) << "progress is shown while reading";
  std::uint64_t last_done = 0;
  std::uint64_t last_total = 1;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto pair = nlohmann::json::parse(events[i].payload);
    const auto done = pair[0].get<std::uint64_t>();
    const auto total = pair[1].get<std::uint64_t>();
    EXPECT_GE(done * last_total, last_done * total) << "event " << i << " " << events[i].payload << " after "
                                                    << last_done << "/" << last_total;
    EXPECT_TRUE(done < total || (i + 1 == events.size() && done == *handed)) << "100 % before the end: " << i;
    if (i >= while_reading) {
      EXPECT_EQ(total, *handed) << "exact counts after the reading";
    }
    last_done = done;
    last_total = total;
  }
}

}  // namespace
