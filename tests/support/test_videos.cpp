/*
 * Paints a frame's index into its two halves as flat grey levels and reads it back by averaging
 * each half, so a lossy codec such as the MJPG default still yields the exact index. scratch_dir
 * records each folder in a static set whose destructor removes them at program exit.
 */
#include "test_videos.h"

#include <unistd.h>

#include <cmath>
#include <mutex>
#include <set>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace ov::testing {
namespace {
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Nibble n becomes grey n*16+8, the middle of its band, and nibble() rounds back, absorbing errors
// under 8 levels; index 37 paints 40 left and 88 right.
int level(int nibble) { return nibble * 16 + 8; }
int nibble(double grey) { return std::clamp(static_cast<int>(std::lround((grey - 8.0) / 16.0)), 0, 15); }
}  // namespace

bool write_indexed_video(const std::filesystem::path& path, double fps, int frames, const std::string& fourcc) {
  cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc(fourcc[0], fourcc[1], fourcc[2], fourcc[3]), fps,
                         cv::Size(kWidth, kHeight));
  if (!writer.isOpened()) return false;
  for (int i = 0; i < frames; ++i) {
    cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar::all(0));
    // Only the low 8 bits of i are painted, so frame 256 reads back as 0.
    frame(cv::Rect(0, 0, kWidth / 2, kHeight)).setTo(cv::Scalar::all(level((i >> 4) & 15)));
    frame(cv::Rect(kWidth / 2, 0, kWidth / 2, kHeight)).setTo(cv::Scalar::all(level(i & 15)));
    writer.write(frame);
  }
  return true;
}

int frame_index(const cv::Mat& image) {
  // A 4-pixel margin keeps the averages off the edges and the seam between halves.
  const cv::Rect left(4, 4, image.cols / 2 - 8, image.rows - 8);
  const cv::Rect right(image.cols / 2 + 4, 4, image.cols / 2 - 8, image.rows - 8);
  return nibble(cv::mean(image(left))[0]) * 16 + nibble(cv::mean(image(right))[0]);
}

namespace {
// Folders handed out by scratch_dir, removed when the test program ends.
struct ScratchFolders {
  std::mutex mutex;
  std::set<std::filesystem::path> folders;
  ~ScratchFolders() {
    std::error_code ignored;
    for (const auto& folder : folders) std::filesystem::remove_all(folder, ignored);
  }
};
ScratchFolders scratch_folders;
}  // namespace

std::filesystem::path scratch_dir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() / ("ov-" + name + "-" + std::to_string(::getpid()));
  // An existing folder of the same name and pid is removed first, so the folder starts empty.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::lock_guard lock(scratch_folders.mutex);
  scratch_folders.folders.insert(dir);
  return dir;
}

}  // namespace ov::testing
