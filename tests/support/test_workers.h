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

#ifdef OV_FIXTURE_DIR
// A resource folder with the fixture models under the real models' names (class_4 as the upper
// classifier, class_8 as the lower one, pose_person as the pose model), except `missing`, left out,
// and `garbled`, a file of bytes ONNX Runtime cannot parse.
inline std::filesystem::path fixture_model_resources(const std::string& name, const std::string& missing = "",
                                                     const std::string& garbled = "") {
  const std::filesystem::path fixtures = OV_FIXTURE_DIR;
  auto dir = scratch_dir("models-" + name);
  std::filesystem::create_directories(dir / "models");
  const std::pair<const char*, std::filesystem::path> files[] = {{kPoseModelFile, fixtures / "pose_person.onnx"},
                                                                  {kUpperModelFile, fixtures / "classifiers/class_4.onnx"},
                                                                  {kLowerModelFile, fixtures / "classifiers/class_8.onnx"}};
  for (const auto& [file, source] : files) {
    if (file == missing) continue;
    if (file == garbled) {
      std::ofstream(dir / "models" / file) << "not a model";
    } else {
      std::filesystem::copy_file(source, dir / "models" / file);
    }
  }
  return dir;
}
#endif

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
