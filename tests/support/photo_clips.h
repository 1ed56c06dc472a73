#pragma once
// Test clips made of real photos: each segment holds one photo (or an empty grey scene) for a number
// of seconds, fitted into a 30 fps H.264 frame of the chosen size with a slight drift, so the decoder
// and the pose model see ordinary moving video.

#include <filesystem>
#include <string>
#include <vector>

namespace ov::testing {

struct ClipSegment {
  std::filesystem::path photo;  // empty: a scene without anybody
  double seconds = 1.0;
};

bool write_photo_clip(const std::filesystem::path& path, int width, int height, const std::vector<ClipSegment>& segments);

}  // namespace ov::testing
