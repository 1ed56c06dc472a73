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

TEST_F(RealAnalysis, PersonThenEmptySceneAtFullHd) {
  ASSERT_TRUE(ov::testing::write_photo_clip(dir / "person.mp4", 1920, 1080,
                                            {{kPhotos / "astronaut.png", 4.0}, {{}, 2.0}}));
  auto results = ov::analyse_video_frames(app, (dir / "person.mp4").string());
  ASSERT_TRUE(results) << results.error().message;
  ASSERT_EQ(results->size(), 26u);  // 180 frames
  std::map<std::string, int> upper_while_visible;
  for (const auto& r : *results) {
    ASSERT_EQ(r.labels.size(), 2u);
    if (r.frame_number < 4 * 30 * 6 / 7) {
      ++upper_while_visible[r.labels[0]];
    } else if (r.frame_number > 5 * 30 * 6 / 7) {
      EXPECT_EQ(r.labels[0], "no_person") << r.frame_number;  // well into the empty scene
    }
  }
  EXPECT_EQ(upper_while_visible.count("no_person"), 0u) << "the person was not found in every frame";

  // The record reflects what the clip shows: a person most of the time, so not empty, and a pose
  // that the classifier gives the whole time it is seen becomes a detection.
  const auto record = analyse(dir / "person.mp4");
  EXPECT_FALSE(record["feedback"]["empty"]);
  EXPECT_TRUE(record["feedback"]["items"].contains("delivered_gestures"));
  const auto& [label, count] = *std::max_element(upper_while_visible.begin(), upper_while_visible.end(),
                                                 [](const auto& a, const auto& b) { return a.second < b.second; });
  const bool detectable = label.rfind("no_", 0) != 0 && label != "delivered_gestures";
  if (detectable && count >= 15) {
    bool found = false;
    for (const auto& d : record["detections"]) found = found || d["pose"] == label;
    EXPECT_TRUE(found) << label << " held in " << count << " frames but not detected";
  }
}

}  // namespace
