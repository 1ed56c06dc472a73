#pragma once
// What the model tests need around the ONNX Runtime wrapper: a session from a model file, the pose
// worker's frame preparation, and every output of a run copied out by name.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "onnx.h"
#include "result.h"

namespace ov::models_test {

// intra_op_threads 0 keeps ONNX Runtime's default; a pose worker's sessions run with one
// (onnx::kWorkerSessionSettings).
Result<onnx::Session> load_session(const std::string& path, int intra_op_threads = 0);

// The pose worker's preparation of a frame: BGR -> RGB, nearest-neighbour resize to 480 x 480,
// bytes / 255 laid out as red, green and blue planes. `rgb` keeps the resized bytes (pixel order).
struct PoseInput {
  std::vector<std::uint8_t> rgb;
  std::vector<float> planes;
};
PoseInput prepare_pose_input(const cv::Mat& bgr);

struct Tensor {
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::vector<std::int64_t> shape;
  std::vector<double> data;  // float and int64 elements alike (class indices are small)
};

// Runs the session with one float input and returns all its declared outputs, in declaration order.
Result<std::vector<std::pair<std::string, Tensor>>> run_all_outputs(const onnx::Session& session,
                                                                    const std::string& input_name,
                                                                    std::vector<float> input,
                                                                    const std::vector<std::int64_t>& shape);

}  // namespace ov::models_test
