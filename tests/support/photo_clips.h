#pragma once
// Test clips made of real photos: each segment holds one photo (or an empty grey scene) for a number
// of seconds, fitted into a 30 fps H.264 frame of the chosen size with a slight drift, so the decoder
// and the pose model see ordinary moving video.

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core/types.hpp>

namespace ov::testing {

struct ClipSegment {
  std::filesystem::path photo;  // empty: a scene without anybody
  double seconds = 1.0;
  // Part of the photo shown, in its pixels; it may reach past the photo's border, which is then
  // continued by reflection (a wider webcam picture than the photo). Empty: the whole photo.
  cv::Rect crop{};
  bool mirrored = false;  // as a webcam's preview shows the user
};

bool write_photo_clip(const std::filesystem::path& path, int width, int height, const std::vector<ClipSegment>& segments);

}  // namespace ov::testing
