#pragma once
// Worker bodies and resource folders of the tests' own, for driving the pool without the pose model.

#include <filesystem>
#include <fstream>
#include <string>

#include "test_videos.h"
#include "threading.h"

namespace ov::testing {

// A resource folder whose "models/yolov8n-pose.onnx" holds placeholder bytes: the tests' worker
// bodies never parse it.
inline std::filesystem::path placeholder_resources(const std::string& name) {
  auto dir = scratch_dir("resources-" + name);
  std::filesystem::create_directories(dir / "models");
  std::ofstream(dir / "models" / "yolov8n-pose.onnx") << "placeholder";
  return dir;
}

// Answers every frame with labels made by `label_of(frame)`, until the stop message or disconnection.
template <typename LabelOf>
WorkerBody echo_body(LabelOf label_of) {
  return [label_of](const AppHandlePtr&, PoseModel, Receiver<WorkerFrame>& frames,
                    Sender<FrameResult>& results) -> Result<void> {
    for (;;) {
      std::optional<WorkerFrame> frame;
      if (frames.recv(frame) == RecvStatus::Disconnected) return {};
      if (frame->frame_number == -1) return {};
      FrameResult result{{label_of(*frame), "no_detection"}, frame->frame_number};
      results.send(result);
    }
  };
}

}  // namespace ov::testing
