/*
 * Renders clip segments into a 30 fps avc1 video. Each photo is read, optionally cropped through
 * crop_reflected and mirrored, scaled once to fit, then copied into every frame over a flat grey
 * background at a slowly drifting offset. A segment without a photo gives background only, and a
 * photo that cannot be read makes the call return false.
 */
#include "photo_clips.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace ov::testing {
namespace {

// Pads by reflection only as far as the crop reaches past each side, then shifts the crop into the
// padded image; a 100-wide photo cropped at x = -10 with width 120 gets 10 columns on each side.
cv::Mat crop_reflected(const cv::Mat& photo, const cv::Rect& crop) {
  const int left = std::max(0, -crop.x), top = std::max(0, -crop.y);
  const int right = std::max(0, crop.x + crop.width - photo.cols), bottom = std::max(0, crop.y + crop.height - photo.rows);
  cv::Mat padded;
  cv::copyMakeBorder(photo, padded, top, bottom, left, right, cv::BORDER_REFLECT_101);
  return padded(cv::Rect(crop.x + left, crop.y + top, crop.width, crop.height)).clone();
}

}  // namespace

bool write_photo_clip(const std::filesystem::path& path, int width, int height, const std::vector<ClipSegment>& segments) {
  cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('a', 'v', 'c', '1'), 30, cv::Size(width, height));
  if (!writer.isOpened()) return false;
  for (const auto& segment : segments) {
    cv::Mat fitted;
    if (!segment.photo.empty()) {
      cv::Mat photo = cv::imread(segment.photo.string(), cv::IMREAD_COLOR);
      if (photo.empty()) return false;
      if (!segment.crop.empty()) photo = crop_reflected(photo, segment.crop);
      if (segment.mirrored) cv::flip(photo, photo, 1);
      // The smaller ratio keeps the whole photo inside: 1280x720 into 640x480 scales by 0.5 to
      // 640x360, centred with 60 rows of background above and below.
      const double scale = std::min(static_cast<double>(width) / photo.cols, static_cast<double>(height) / photo.rows);
      cv::resize(photo, fitted, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    const int frames = static_cast<int>(std::lround(segment.seconds * 30));
    for (int i = 0; i < frames; ++i) {
      cv::Mat frame(height, width, CV_8UC3, cv::Scalar(118, 112, 104));
      if (!fitted.empty()) {
        // Up to 4 pixels either way along a sine, one cycle in about 57 frames; when the photo
        // fills the width, the clamp holds x at 0.
        const int drift = static_cast<int>(std::lround(4.0 * std::sin(i / 9.0)));
        const int x = std::clamp((width - fitted.cols) / 2 + drift, 0, width - fitted.cols);
        fitted.copyTo(frame(cv::Rect(x, (height - fitted.rows) / 2, fitted.cols, fitted.rows)));
      }
      writer.write(frame);
    }
  }
  return true;
}

}  // namespace ov::testing
