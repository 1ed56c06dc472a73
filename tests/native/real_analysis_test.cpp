// End to end with the real models on clips made from real photos.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "extract.h"
#include "photo_clips.h"
#include "recording_app_handle.h"
#include "test_videos.h"

namespace {

namespace fs = std::filesystem;
using ov::testing::ClipSegment;
using ov::testing::RecordingAppHandle;

const fs::path kPhotos = OV_PHOTO_DIR;

class RealAnalysis : public ::testing::Test {
 protected:
  fs::path dir = ov::testing::scratch_dir("real-analysis");
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>(OV_RUNTIME_DIR);

  nlohmann::json analyse(const fs::path& clip) {
    app = std::make_shared<RecordingAppHandle>(OV_RUNTIME_DIR);
    ov::run_video_analysis(app, clip.string());
    const auto events = app->events();
    EXPECT_FALSE(events.empty());
    EXPECT_EQ(events.front().name, "processing-navigate");
    EXPECT_EQ(events.back().name, "processing-results");
    for (std::size_t i = 1; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].name, "processing-loading");
    return nlohmann::json::parse(events.back().payload);
  }
};

TEST_F(RealAnalysis, EmptySceneIsAnEmptyResult) {
  ASSERT_TRUE(ov::testing::write_photo_clip(dir / "empty.mp4", 1280, 720, {{{}, 3.0}}));
  const auto record = analyse(dir / "empty.mp4");
  EXPECT_EQ(record["length"], 13);  // 90 frames, every seventh
  EXPECT_TRUE(record["feedback"]["empty"]);
  EXPECT_TRUE(record["feedback"]["items"].empty());
}

// A head-and-shoulders portrait with the hands out of the picture, held for four seconds: the
// classifier reads it as hidden hands, and the held posture becomes a detection of the time line.
TEST_F(RealAnalysis, HeldPostureThenEmptySceneAtFullHd) {
  ASSERT_TRUE(ov::testing::write_photo_clip(dir / "portrait.mp4", 1920, 1080,
                                            {{kPhotos / "grace_hopper.jpg", 4.0}, {{}, 2.0}}));
  auto results = ov::analyse_video_frames(app, (dir / "portrait.mp4").string());
  ASSERT_TRUE(results) << results.error().message;
  ASSERT_EQ(results->size(), 26u);  // 180 frames, every seventh
  std::map<std::string, int> upper_while_visible;
  std::string missed;
  for (const auto& r : *results) {
    ASSERT_EQ(r.labels.size(), 2u);
    const int video_frame = r.frame_number / 6 * 7;
    if (video_frame < 4 * 30) {
      ++upper_while_visible[r.labels[0]];
      if (r.labels[0] == "no_person") missed += " " + std::to_string(video_frame);
    } else if (video_frame > 4 * 30 + 10) {
      EXPECT_EQ(r.labels[0], "no_person") << r.frame_number;
      EXPECT_EQ(r.labels[1], "no_person") << r.frame_number;
    }
  }
  // The clip's H.264 bytes depend on the encoder's thread count, so a frame or two may score just
  // under the person threshold on one machine and not on another.
  EXPECT_LE(upper_while_visible["no_person"], 2) << "the person was not found in video frames" << missed;
  EXPECT_GE(upper_while_visible["hidden_hands"], 15);

  const auto record = analyse(dir / "portrait.mp4");
  EXPECT_EQ(record["length"], 26);
  EXPECT_FALSE(record["feedback"]["empty"]);
  ASSERT_FALSE(record["detections"].empty());
  const auto& first = record["detections"][0];
  EXPECT_EQ(first["pose"], "hidden_hands");
  EXPECT_EQ(first["start"], 0);
  EXPECT_GE(first["len"].get<int>(), 15);
  EXPECT_TRUE(record["feedback"]["items"].contains("hidden_hands"));
  EXPECT_EQ(record["feedback"]["items"]["delivered_gestures"], 2);  // no gestures at all
}

}  // namespace
