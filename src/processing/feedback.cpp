/*
 * Turns the ordered per-frame label results into time-line detections and a graded feedback
 * summary. build_feedback scans label columns 0 and 1 for runs in which a detectable pose holds at
 * least four of every five frames, and records each run's pose, length and first frame. Each pose
 * is then scored by its runs, and the score is graded against a threshold that grows with the
 * number of frames. The share of frames whose column-0 label is delivered_gestures is graded on
 * its own. When more than 80% of frames are no_person, the feedback is marked empty instead.
 */
#include "feedback.h"

#include <cstdint>
#include <cstdio>
#include <map>

namespace ov {
namespace {

// A detection's length is always a multiple of this, because append_detections multiplies the
// count of passed windows by it.
constexpr std::size_t kWindow = 5;

// Labels beginning with "no_", and delivered_gestures, never become detections; delivered_gestures
// is graded by its share of frames instead.
bool is_detectable(const std::string& label) {
  return label.rfind("no_", 0) != 0 && label != "delivered_gestures";
}

// Windows of five positions from `start` pass while at least four hold `label`; a position past the
// end is a mismatch, so one stray label per window does not break a detection.
std::size_t passed_windows(const std::vector<std::string>& labels, std::size_t start, const std::string& label) {
  std::size_t windows = 0;
  // The loop always ends, because a window lying wholly past the end counts zero matches.
  for (;; ++windows) {
    std::size_t matches = 0;
    for (std::size_t p = start + kWindow * windows; p < start + kWindow * (windows + 1); ++p) {
      if (p < labels.size() && labels[p] == label) ++matches;
    }
    if (matches < 4) return windows;
  }
}

void append_detections(const std::vector<std::string>& labels, std::vector<PresentationDetection>& out) {
  const std::size_t n = labels.size();
  std::size_t i = 0;
  // Scanning stops once fewer than six labels remain from i, so no run can start in the last five
  // frames.
  while (i + 5 < n) {
    const std::string& pose = labels[i];
    if (!is_detectable(pose)) {
      ++i;
      continue;
    }
    // Example: from i, the labels A A A B A, then A A A A A, then B B B B B pass two windows,
    // giving len 10. A len of 0 means even the first window had fewer than four matches, so the
    // scan moves on by one frame.
    const std::size_t len = kWindow * passed_windows(labels, i, pose);
    if (len == 0) {
      ++i;
      continue;
    }
    out.push_back({pose, len, i});
    // Jumping past the whole run keeps the detections of one column from overlapping.
    i += len;
  }
}

// Grading thresholds grow with the frame count: up to 599 frames give 1, 600 to 1499 give 2, and
// 1500 or more give 3.
std::int64_t length_scale(std::size_t n) {
  if (n < 600) return 1;
  if (n < 1500) return 2;
  return 3;
}

// The bounds are exclusive. For example, a share of 0.2 grades 0, 0.1 or 0.4 grades 1, and 0.05,
// 0.5 or exactly 0.08 grades 2.
Grade gesture_grade(float share) {
  if (share > 0.16f && share < 0.32f) return 0;
  if (share > 0.08f && share < 0.44f) return 1;
  return 2;  // NaN lands here too
}

}  // namespace

std::vector<std::string> labels_at(const std::vector<FrameResult>& results, std::size_t k) {
  std::vector<std::string> labels;
  labels.reserve(results.size());
  // at() throws std::out_of_range when a result has fewer than k + 1 labels.
  for (const auto& result : results) labels.push_back(result.labels.at(k));
  return labels;
}

std::vector<FrameResult> filter_no_person(const std::vector<FrameResult>& results) {
  std::vector<FrameResult> out;
  for (const auto& result : results) {
    if (result.labels.at(0) == "no_person") out.push_back(result);
  }
  return out;
}

std::vector<FrameResult> filter_delivered_gestures(const std::vector<FrameResult>& results) {
  std::vector<FrameResult> out;
  for (const auto& result : results) {
    if (result.labels.at(0) == "delivered_gestures") out.push_back(result);
  }
  return out;
}

FeedbackSummary build_feedback(const std::vector<FrameResult>& results) {
  FeedbackSummary summary;
  const std::size_t n = results.size();

  // Both columns append to one list, so runs of the same pose found in either column add up in its
  // score.
  if (n >= 6) {
    append_detections(labels_at(results, 0), summary.detections);
    append_detections(labels_at(results, 1), summary.detections);
    std::printf("Detections: %zu\n", summary.detections.size());
  }

  const std::int64_t scale = length_scale(n);
  std::map<std::string, std::int64_t> scores;
  for (const auto& detection : summary.detections) {
    // A run of three or more windows (15 frames or more) weighs 3; a shorter run weighs 1.
    scores[detection.pose] += detection.len >= 15 ? 3 : 1;
  }

  // Arithmetic in single precision without guards: 0 results give 0/0 = NaN, which fails every test.
  const float no_person_share = static_cast<float>(filter_no_person(results).size()) / static_cast<float>(n);
  // The early return keeps the detections found above.
  if (no_person_share > 0.8f) {
    summary.feedback = {.empty = true, .gestures_perc = 0.0f, .items = {}};
    std::fflush(stdout);
    return summary;
  }

  for (const auto& [pose, score] : scores) {
    // Example with 1000 frames (scale 2): a score of 7 is above 6, so grade 2; a score of 3 gives
    // grade 1; a score of 2 gives grade 0.
    summary.feedback.items[pose] = score > 3 * scale ? 2 : score > scale ? 1 : 0;
  }
  // The count reads column 0 only, like the no_person share.
  const auto gestures = filter_delivered_gestures(results).size();
  std::printf("Gestures: %zu\n", gestures);
  std::fflush(stdout);
  const float share = static_cast<float>(gestures) / static_cast<float>(n);
  summary.feedback.gestures_perc = share;
  summary.feedback.items["delivered_gestures"] = gesture_grade(share);
  summary.feedback.empty = false;
  return summary;
}

}  // namespace ov
