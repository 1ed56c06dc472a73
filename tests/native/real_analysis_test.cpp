// End to end with the real models on clips made from real photos.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>
#include <opencv2/videoio.hpp>

#include "corrections.h"
#include "extract.h"
#include "yolo.h"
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

// Bytes the process has taken from the heap and holds (freed memory kept for reuse does not count).
std::size_t heap_in_use() {
  const auto info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The pool's sessions read the pose model's weights in place from one prepared copy: four of them
// hold less than two sessions built from the file each would (each of those makes its own copy).
TEST(SharedPoseModel, FourSessionsHoldTheWeightsOnce) {
  auto bytes = ov::read_whole_file(fs::path(OV_RUNTIME_DIR) / "models" / ov::kPoseModelFile);
  ASSERT_TRUE(bytes) << bytes.error().message;
  std::size_t own = 0;
  {
    const auto before = heap_in_use();
    auto session = ov::onnx::Session::from_bytes(*bytes, ov::onnx::SharedModel::kSessionSettings);
    ASSERT_TRUE(session) << session.error().message;
    own = heap_in_use() - before;
  }
  const auto before = heap_in_use();
  ov::onnx::SharedModel shared(*bytes);
  std::vector<ov::onnx::Session> sessions;
  for (int k = 0; k < 4; ++k) {
    auto session = shared.open_session();
    ASSERT_TRUE(session) << session.error().message;
    sessions.push_back(std::move(*session));
  }
  const auto pooled = heap_in_use() - before;
  std::printf("one session from the file: %zu MiB; four over the prepared model: %zu MiB\n", own >> 20, pooled >> 20);
  EXPECT_LT(pooled, 2 * own);
}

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

bool is_leg_posture(const std::string& label) { return label == "crossing_legs" || label == "bodyweight_one_leg"; }

// How often the lower body of the chosen person counts as unreliable on the clip's frames, decoded by
// OpenCV and run through the real pose file as a pose worker runs it; frames without a person are
// left out. Returns {frames with a person, of which unreliable}.
std::pair<int, int> unreliable_lower_bodies(const fs::path& clip) {
  auto bytes = ov::read_whole_file(fs::path(OV_RUNTIME_DIR) / "models/yolov8n-pose.onnx");
  EXPECT_TRUE(bytes) << bytes.error().message;
  if (!bytes) return {0, 0};
  auto session = ov::onnx::Session::from_bytes(*bytes);
  EXPECT_TRUE(session) << session.error().message;
  if (!session) return {0, 0};
  cv::VideoCapture capture(clip.string());
  int people = 0, unreliable = 0;
  cv::Mat frame;
  for (int i = 0; capture.read(frame); ++i) {
    if (i % 7 != 0) continue;
    auto rows = ov::run_pose_model(*session, frame);
    EXPECT_TRUE(rows) << rows.error().message;
    if (!rows) break;
    auto candidates = ov::keep_confident_candidates(std::move(*rows));
    if (candidates.empty()) continue;
    ov::sort_pose_candidates(candidates);
    auto map = ov::keypoint_map(candidates.front(), i, frame.cols, frame.rows);
    EXPECT_TRUE(map && ov::calculate_features(*map));
    ++people;
    unreliable += ov::lower_body_unreliable(*map);
  }
  return {people, unreliable};
}

// Sitting close to a laptop, filmed from the shoulders up: Grace Hopper's portrait cut at her
// shoulders as a 4:3 webcam shows it, then the cameraman cut at his shoulders in a 16:9 picture
// letterboxed into 4:3, both mirrored as a webcam preview is. Hips and legs are nowhere in the picture,
// so no frame may claim a leg posture and the feedback must not grade one. (MoveNet puts the legs it
// cannot see anywhere; on the cameraman's frames it put the knees far enough below hips squeezed
// beside the shoulders for the lower classifier to read weight on one leg in every frame.)
TEST_F(RealAnalysis, LegsOutOfThePictureGiveNoLegPosture) {
  const ClipSegment portrait{kPhotos / "grace_hopper.jpg", 3.0, cv::Rect(-44, 0, 599, 449), true};
  const ClipSegment cameraman{kPhotos / "camera.png", 3.0, cv::Rect(62, 46, 275, 155), true};
  ASSERT_TRUE(ov::testing::write_photo_clip(dir / "laptop.mp4", 640, 480, {portrait, cameraman}));
  auto results = ov::analyse_video_frames(app, (dir / "laptop.mp4").string());
  ASSERT_TRUE(results) << results.error().message;
  ASSERT_EQ(results->size(), 26u);  // 180 frames, every seventh
  int people = 0;
  for (const auto& r : *results) {
    ASSERT_EQ(r.labels.size(), 2u);
    people += r.labels[0] != "no_person";
    EXPECT_FALSE(is_leg_posture(r.labels[1])) << "frame " << r.frame_number << ": " << r.labels[1];
  }
  EXPECT_GE(people, 20);

  const auto record = analyse(dir / "laptop.mp4");
  for (const auto& detection : record["detections"]) EXPECT_FALSE(is_leg_posture(detection["pose"]));
  for (const auto& [pose, grade] : record["feedback"]["items"].items()) EXPECT_FALSE(is_leg_posture(pose)) << pose;
}

// Full-body views, the legs in the picture: the lower body is judged from the lower classifier's answer,
// not passed over as out of the picture, and the answer is the stance the photo shows. The ball catcher
// stands on both feet (the neutral stance), his knees well below his hips and seen. The footballer
// crouches on his standing leg and kicks with the other, held out to the side: his weight is on one
// leg, and on some frames both knees lie less than 0.65 torso heights below his hips, where the lower
// body counts as unreliable and gets no posture at all.
struct FullBodyView {
  const char* photo;
  const char* stance;
  int least_percent;        // of the frames with a person that must get the stance
  int most_unreliable_percent;  // of the frames with a person whose lower body may count as unreliable
};

TEST_F(RealAnalysis, FullBodyInViewGetsTheStanceThePhotoShows) {
  for (const FullBodyView& view : {FullBodyView{"basketball1.png", "no_detection", 80, 20},
                                   FullBodyView{"messi5.jpg", "bodyweight_one_leg", 50, 50}}) {
    SCOPED_TRACE(view.photo);
    const fs::path clip = dir / (std::string(view.photo) + ".mp4");
    ASSERT_TRUE(ov::testing::write_photo_clip(clip, 1280, 720, {{kPhotos / view.photo, 4.0}}));
    const auto [people, unreliable] = unreliable_lower_bodies(clip);
    ASSERT_GE(people, 15);
    EXPECT_LE(unreliable * 100, people * view.most_unreliable_percent) << unreliable << " of " << people << " frames";

    auto results = ov::analyse_video_frames(app, clip.string());
    ASSERT_TRUE(results) << results.error().message;
    int seen = 0, stance = 0;
    std::map<std::string, int> lower;
    for (const auto& r : *results) {
      if (r.labels[0] == "no_person") continue;
      ++seen;
      ++lower[r.labels[1]];
      stance += r.labels[1] == view.stance;
    }
    std::string labels;
    for (const auto& [label, count] : lower) labels += " " + label + " " + std::to_string(count);
    EXPECT_GE(seen, 15);
    EXPECT_GE(stance * 100, seen * view.least_percent) << stance << " of " << seen << " frames:" << labels;
  }
}

}  // namespace
