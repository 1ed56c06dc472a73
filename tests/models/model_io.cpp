/*
 * Loads an ONNX model file into a session, turns a BGR picture into the 1 x 3 x 480 x 480 float
 * planes that pose models take, and runs a session with one float input. run_all_outputs asks for
 * every declared output and copies each into a Tensor of doubles paired with its name. Failures
 * come back as the Result's error.
 */
#include "model_io.h"

#include <fstream>
#include <iterator>
#include <span>

#include <opencv2/imgproc.hpp>

namespace ov::models_test {

Result<onnx::Session> load_session(const std::string& path, int intra_op_threads) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return make_error(path + ": cannot be read");
  // Only a failed open is reported here; ONNX Runtime is left to judge the bytes themselves.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return onnx::Session::from_bytes(bytes, {.intra_op_threads = intra_op_threads});
}

PoseInput prepare_pose_input(const cv::Mat& bgr) {
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  cv::Mat resized;
  // The aspect ratio is not kept: a 1280 x 720 frame is stretched to a square.
  cv::resize(rgb, resized, cv::Size(480, 480), 0, 0, cv::INTER_NEAREST);
  PoseInput input;
  input.rgb.assign(resized.data, resized.data + resized.total() * resized.elemSize());
  const std::size_t plane = 480 * 480;
  input.planes.resize(3 * plane);
  for (std::size_t p = 0; p < plane; ++p) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Interleaved to planar: the green byte of pixel 1 sits at rgb[4] and goes to planes[230400
      // + 1], and a byte of 255 becomes 1.0.
      input.planes[c * plane + p] = static_cast<float>(input.rgb[p * 3 + c]) / 255.0f;
    }
  }
  return input;
}

Result<std::vector<std::pair<std::string, Tensor>>> run_all_outputs(const onnx::Session& session,
                                                                    const std::string& input_name,
                                                                    std::vector<float> input,
                                                                    const std::vector<std::int64_t>& shape) {
  auto value = onnx::float_tensor(input, shape);
  if (!value) return value.error();
  // Outputs come back in the order of output_names(), which is what pairs outputs[i] with its name
  // below.
  auto outputs = session.run(input_name, **value, session.output_names());
  if (!outputs) return outputs.error();
  std::vector<std::pair<std::string, Tensor>> result;
  for (std::size_t i = 0; i < outputs->size(); ++i) {
    auto info = onnx::tensor_info(*(*outputs)[i]);
    if (!info) return info.error();
    auto data = onnx::tensor_data(*(*outputs)[i]);
    if (!data) return data.error();
    Tensor tensor;
    tensor.type = info->type;
    tensor.shape = info->shape;
    if (info->type == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
      std::span<const float> values(static_cast<const float*>(*data), info->element_count);
      tensor.data.assign(values.begin(), values.end());
    } else if (info->type == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64) {
      std::span<const std::int64_t> values(static_cast<const std::int64_t*>(*data), info->element_count);
      // int64 values are widened to double, which is exact up to 2^53.
      for (auto v : values) tensor.data.push_back(static_cast<double>(v));
    } else {
      // Any other element type fails the whole run, naming the output.
      return make_error("output \"" + session.output_names()[i] + "\" is neither float nor int64");
    }
    result.emplace_back(session.output_names()[i], std::move(tensor));
  }
  return result;
}

}  // namespace ov::models_test
