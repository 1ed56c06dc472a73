#pragma once
// From the ordered per-frame labels to the detections of the time line and the graded summary.

#include <string>
#include <utility>
#include <vector>

#include "presentation.h"
#include "threading.h"

namespace ov {

struct FeedbackSummary {
  PresentationFeedback feedback;
  std::vector<PresentationDetection> detections;
};

// Prints "Detections: " (at least 6 results) and "Gestures: " (result not empty) to stdout.
FeedbackSummary build_feedback(const std::vector<FrameResult>& results);

std::vector<std::string> labels_at(const std::vector<FrameResult>& results, std::size_t k);
std::vector<FrameResult> filter_no_person(const std::vector<FrameResult>& results);
std::vector<FrameResult> filter_delivered_gestures(const std::vector<FrameResult>& results);

}  // namespace ov
