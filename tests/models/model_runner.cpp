// Runs a model file with ONNX Runtime and prints every output of the model as JSON, one line per run.
//
// Pose models run on image files, prepared the way a pose worker prepares a frame (BGR -> RGB,
// nearest resize to 480 x 480, bytes / 255 as RGB planes). With --dump DIR it also writes the 480 x 480 RGB bytes that went into the model, so
// that the TensorFlow.js reference can be fed the very same pixels. With --variants it also runs
// altered copies of each photo (mirrored, shrunk into a larger frame, cropped), which the person
// confidence calibration uses.
//
//   model_runner MODEL.onnx [--dump DIR] [--variants] IMAGE...
//
// Classifiers run on feature rows: a JSON array of arrays on standard input, each row fed as
// "float_input" of shape [1, n].
//
//   model_runner MODEL.onnx --rows < ROWS.json

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "model_io.h"

namespace {

// Altered copies of a photo: the whole picture (mirrored, shrunk to 60 % or 40 % into a frame of its
// mean colour, cropped to the central 90 %), and its four quarters.
std::vector<std::pair<std::string, cv::Mat>> variants(const cv::Mat& image, bool all) {
  std::vector<std::pair<std::string, cv::Mat>> out{{"original", image}};
  if (!all) return out;
  cv::Mat flipped;
  cv::flip(image, flipped, 1);
  out.emplace_back("mirrored", flipped);
  for (double scale : {0.6, 0.4}) {
    cv::Mat canvas(image.size(), image.type(), cv::mean(image));
    cv::Mat small;
    cv::resize(image, small, cv::Size(), scale, scale, cv::INTER_AREA);
    small.copyTo(canvas(cv::Rect((image.cols - small.cols) / 2, (image.rows - small.rows) / 2, small.cols, small.rows)));
    out.emplace_back(scale > 0.5 ? "shrunk60" : "shrunk40", canvas);
  }
  const int w = image.cols, h = image.rows;
  out.emplace_back("crop90", image(cv::Rect(w / 20, h / 20, w - w / 10, h - h / 10)).clone());
  out.emplace_back("quarter_tl", image(cv::Rect(0, 0, w / 2, h / 2)).clone());
  out.emplace_back("quarter_tr", image(cv::Rect(w / 2, 0, w - w / 2, h / 2)).clone());
  out.emplace_back("quarter_bl", image(cv::Rect(0, h / 2, w / 2, h - h / 2)).clone());
  out.emplace_back("quarter_br", image(cv::Rect(w / 2, h / 2, w - w / 2, h - h / 2)).clone());
  return out;
}

nlohmann::json outputs_json(const std::vector<std::pair<std::string, ov::models_test::Tensor>>& outputs) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, tensor] : outputs) out[name] = {{"shape", tensor.shape}, {"data", tensor.data}};
  return out;
}

int run_rows(const ov::onnx::Session& session) {
  nlohmann::json rows = nlohmann::json::parse(std::cin);
  for (const auto& row : rows) {
    std::vector<float> values = row.get<std::vector<float>>();
    const std::int64_t width = static_cast<std::int64_t>(values.size());
    auto outputs = ov::models_test::run_all_outputs(session, "float_input", std::move(values), {1, width});
    if (!outputs) {
      std::cerr << outputs.error().message << "\n";
      return 1;
    }
    std::cout << nlohmann::json{{"outputs", outputs_json(*outputs)}}.dump() << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: model_runner MODEL.onnx [--dump DIR] [--variants] IMAGE... | --rows < ROWS.json\n";
    return 2;
  }
  std::vector<std::string> images;
  std::string dump_dir;
  bool all_variants = false;
  bool rows = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dump" && i + 1 < argc) {
      dump_dir = argv[++i];
    } else if (arg == "--rows") {
      rows = true;
    } else if (arg == "--variants") {
      all_variants = true;
    } else {
      images.push_back(arg);
    }
  }

  auto session = ov::models_test::load_session(argv[1]);
  if (!session) {
    std::cerr << session.error().message << "\n";
    return 1;
  }
  if (rows) return run_rows(*session);
  for (const auto& path : images) {
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty()) {
      std::cerr << path << ": cannot be decoded\n";
      return 1;
    }
    for (const auto& [variant, picture] : variants(bgr, all_variants)) {
    ov::models_test::PoseInput input = ov::models_test::prepare_pose_input(picture);
    if (!dump_dir.empty() && variant == "original") {
      std::filesystem::path out = std::filesystem::path(dump_dir) / (std::filesystem::path(path).filename().string() + ".rgb");
      std::ofstream(out, std::ios::binary)
          .write(reinterpret_cast<const char*>(input.rgb.data()), static_cast<std::streamsize>(input.rgb.size()));
    }
    auto outputs = ov::models_test::run_all_outputs(*session, "images", input.planes, {1, 3, 480, 480});
    if (!outputs) {
      std::cerr << path << ": " << outputs.error().message << "\n";
      return 1;
    }
    nlohmann::json line = {{"image", path},       {"variant", variant},
                           {"width", picture.cols}, {"height", picture.rows},
                           {"outputs", outputs_json(*outputs)}};
    std::cout << line.dump() << "\n";
    }
  }
  return 0;
}
