#pragma once
// Short synthetic videos for the reading loop's tests. Every frame carries its own index, painted as
// two flat grey blocks (high and low nibble), so a worker can tell which video frame it was given.

#include <filesystem>
#include <string>

#include <opencv2/core/mat.hpp>

namespace ov::testing {

// Writes `frames` frames of 64x48 at `fps`; returns false when OpenCV cannot write the file.
bool write_indexed_video(const std::filesystem::path& path, double fps, int frames, const std::string& fourcc = "MJPG");

// The index painted into a frame by write_indexed_video.
int frame_index(const cv::Mat& image);

// A fresh empty folder for one test's files; removed when the test program ends.
std::filesystem::path scratch_dir(const std::string& name);

}  // namespace ov::testing
