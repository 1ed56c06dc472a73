// Reads a video to its end with OpenCV, as the analysis would: prints "<frames> <width>x<height>",
// or "0 0x0" for a file OpenCV cannot open (an MP4 without its index).
//   count_frames VIDEO
#include <cstdio>

#include <opencv2/videoio.hpp>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: count_frames VIDEO\n");
    return 2;
  }
  cv::VideoCapture capture(argv[1], cv::CAP_FFMPEG);
  int frames = 0;
  int width = 0;
  int height = 0;
  cv::Mat frame;
  while (capture.isOpened() && capture.read(frame)) {
    ++frames;
    width = frame.cols;
    height = frame.rows;
  }
  std::printf("%d %dx%d\n", frames, width, height);
  return 0;
}
