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
// With --views it makes derived views of photos instead (the framing evaluation): standard input is a
// JSON array of {"name", "photo", "ops"}, each op one of ["crop", x, y, w, h], ["crop_rel", x, y, w, h]
// (fractions of the picture), ["flip"],
// ["widen", W] / ["heighten", H] (the picture continued by reflecting its border), ["resize", w, h],
// ["place", BACKGROUND, W, H, x, y] (pasted into another photo resized to W x H) and
// ["dark", gain, noise sigma, seed], and over a part of the picture given as fractions x0, y0, x1, y1:
// ["fill_rel", x0, y0, x1, y1, b, g, r] (something in front: a lectern, a table), ["shade_rel", x0, y0,
// x1, y1, gain, noise sigma, seed] (darkened), ["light_rel", x0, y0, x1, y1, amount] (over-exposed:
// amount of the way to white) and ["blur_rel", x0, y0, x1, y1, sigma] (Gaussian blur, sigma a fraction
// of the picture's height); shapes in front of it:
// ["poly_rel", ...], ["ellipse_rel", ...] and ["paste_rel", ...] (apply_shape_op); --save DIR also writes
// each view as a PNG file. With --dump,
// outputs whose name starts with "resized_" are written raw (float32) to DIR instead of the JSON line.
//
//   model_runner MODEL.onnx --views [--save DIR] < VIEWS.json
//
// --threads N sets ONNX Runtime's intra-op thread count; --repeat N runs each input N more times and
// adds the mean time of those runs ("ms") to its line, for quick timing of a model file.
//
// Classifiers run on feature rows: a JSON array of arrays on standard input, each row fed as
// "float_input" of shape [1, n].
//
//   model_runner MODEL.onnx --rows < ROWS.json

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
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

// Large debug outputs (a model's resized input) go to raw files, not into the JSON line.
bool is_raw_dump(const std::string& name) { return name.rfind("resized_", 0) == 0; }

nlohmann::json outputs_json(const std::vector<std::pair<std::string, ov::models_test::Tensor>>& outputs) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, tensor] : outputs) {
    if (!is_raw_dump(name)) out[name] = {{"shape", tensor.shape}, {"data", tensor.data}};
  }
  return out;
}

void dump_raw(const std::filesystem::path& dir, const std::string& image,
              const std::vector<std::pair<std::string, ov::models_test::Tensor>>& outputs) {
  for (const auto& [name, tensor] : outputs) {
    if (!is_raw_dump(name)) continue;
    std::vector<float> values(tensor.data.begin(), tensor.data.end());
    std::ofstream(dir / (image + "." + name + ".f32"), std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
  }
}

// The part of the picture that an op's fractions x0, y0, x1, y1 (at 1..4) cover.
cv::Rect relative_rect(const cv::Mat& image, const nlohmann::json& op) {
  const int x0 = static_cast<int>(op.at(1).get<double>() * image.cols), y0 = static_cast<int>(op.at(2).get<double>() * image.rows);
  const int x1 = static_cast<int>(op.at(3).get<double>() * image.cols), y1 = static_cast<int>(op.at(4).get<double>() * image.rows);
  return cv::Rect(x0, y0, x1 - x0, y1 - y0) & cv::Rect(0, 0, image.cols, image.rows);
}

cv::Point relative_point(const cv::Mat& image, double x, double y) {
  return {static_cast<int>(std::lround(x * image.cols)), static_cast<int>(std::lround(y * image.rows))};
}

// An op that draws something in front of the picture: ["poly_rel", b, g, r, x0, y0, x1, y1, ...] (a
// filled polygon, corners as fractions), ["ellipse_rel", b, g, r, cx, cy, rx, ry] (a filled ellipse,
// centre and radii as fractions of the width and the height) or ["paste_rel", PHOTO, sx0, sy0, sx1,
// sy1, x0, y0, x1, y1, gain] (a part of another photo, given as fractions of it, scaled into the
// part x0, y0, x1, y1 of the picture and its light multiplied by gain); an empty Mat for other ops.
cv::Mat apply_shape_op(const cv::Mat& image, const nlohmann::json& op) {
  const std::string kind = op.at(0).get<std::string>();
  if (kind != "poly_rel" && kind != "ellipse_rel" && kind != "paste_rel") return {};
  cv::Mat out = image.clone();
  if (kind == "paste_rel") {
    cv::Mat source = cv::imread(op.at(1).get<std::string>(), cv::IMREAD_COLOR);
    if (source.empty()) throw std::runtime_error(op.at(1).get<std::string>() + ": cannot be decoded");
    const cv::Point s0 = relative_point(source, op.at(2).get<double>(), op.at(3).get<double>());
    const cv::Point s1 = relative_point(source, op.at(4).get<double>(), op.at(5).get<double>());
    const cv::Point d0 = relative_point(image, op.at(6).get<double>(), op.at(7).get<double>());
    const cv::Point d1 = relative_point(image, op.at(8).get<double>(), op.at(9).get<double>());
    const cv::Rect to(d0, d1);
    const cv::Rect visible = to & cv::Rect(0, 0, image.cols, image.rows);
    if (visible.empty()) return out;
    cv::Mat scaled;
    cv::resize(source(cv::Rect(s0, s1) & cv::Rect(0, 0, source.cols, source.rows)), scaled, to.size(), 0, 0,
               cv::INTER_AREA);
    scaled.convertTo(scaled, -1, op.at(10).get<double>());
    scaled(cv::Rect(visible.tl() - to.tl(), visible.size())).copyTo(out(visible));
    return out;
  }
  const cv::Scalar colour(op.at(1).get<double>(), op.at(2).get<double>(), op.at(3).get<double>());
  if (kind == "ellipse_rel") {
    const cv::Point centre = relative_point(image, op.at(4).get<double>(), op.at(5).get<double>());
    const cv::Size axes = relative_point(image, op.at(6).get<double>(), op.at(7).get<double>());
    cv::ellipse(out, centre, axes, 0, 0, 360, colour, cv::FILLED, cv::LINE_AA);
    return out;
  }
  std::vector<cv::Point> corners;
  for (std::size_t i = 4; i + 1 < op.size(); i += 2) {
    corners.push_back(relative_point(image, op.at(i).get<double>(), op.at(i + 1).get<double>()));
  }
  cv::fillPoly(out, std::vector<std::vector<cv::Point>>{corners}, colour, cv::LINE_AA);
  return out;
}

// An op that changes a part of the picture (fill_rel, shade_rel, light_rel, blur_rel), or an empty Mat
// for others.
cv::Mat apply_part_op(const cv::Mat& image, const nlohmann::json& op) {
  const std::string kind = op.at(0).get<std::string>();
  if (kind != "fill_rel" && kind != "shade_rel" && kind != "light_rel" && kind != "blur_rel") return {};
  cv::Mat out = image.clone();
  const cv::Rect part = relative_rect(image, op);
  if (part.empty()) return out;
  if (kind == "fill_rel") {
    out(part).setTo(cv::Scalar(op.at(5).get<double>(), op.at(6).get<double>(), op.at(7).get<double>()));
  } else if (kind == "light_rel") {
    const double amount = op.at(5).get<double>();
    image(part).convertTo(out(part), -1, 1.0 - amount, 255.0 * amount);
  } else if (kind == "shade_rel") {
    cv::Mat noise(part.size(), CV_32FC3);
    cv::RNG rng(op.at(7).get<std::uint64_t>());
    rng.fill(noise, cv::RNG::NORMAL, 0.0, op.at(6).get<double>());
    cv::Mat scaled;
    image(part).convertTo(scaled, CV_32FC3, op.at(5).get<double>());
    cv::Mat(scaled + noise).convertTo(out(part), CV_8UC3);
  } else {
    // Blurred from the whole picture, so that the part's edge takes no border of its own.
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, cv::Size(), std::max(0.5, op.at(5).get<double>() * image.rows));
    blurred(part).copyTo(out(part));
  }
  return out;
}

cv::Mat apply_view_op(const cv::Mat& image, const nlohmann::json& op) {
  const std::string kind = op.at(0).get<std::string>();
  if (cv::Mat part = apply_part_op(image, op); !part.empty()) return part;
  if (cv::Mat drawn = apply_shape_op(image, op); !drawn.empty()) return drawn;
  cv::Mat out;
  if (kind == "crop") {
    cv::Rect rect(op.at(1).get<int>(), op.at(2).get<int>(), op.at(3).get<int>(), op.at(4).get<int>());
    return image(rect & cv::Rect(0, 0, image.cols, image.rows)).clone();
  }
  if (kind == "crop_rel") {
    cv::Rect rect(static_cast<int>(op.at(1).get<double>() * image.cols), static_cast<int>(op.at(2).get<double>() * image.rows),
                  static_cast<int>(op.at(3).get<double>() * image.cols), static_cast<int>(op.at(4).get<double>() * image.rows));
    return image(rect & cv::Rect(0, 0, image.cols, image.rows)).clone();
  }
  if (kind == "flip") {
    cv::flip(image, out, 1);
  } else if (kind == "widen" || kind == "heighten") {
    const int target = op.at(1).get<int>();
    const int extra = std::max(0, target - (kind == "widen" ? image.cols : image.rows));
    const int before = extra / 2, after = extra - extra / 2;
    if (kind == "widen") {
      cv::copyMakeBorder(image, out, 0, 0, before, after, cv::BORDER_REFLECT_101);
    } else {
      cv::copyMakeBorder(image, out, before, after, 0, 0, cv::BORDER_REFLECT_101);
    }
  } else if (kind == "resize") {
    cv::resize(image, out, cv::Size(op.at(1).get<int>(), op.at(2).get<int>()), 0, 0, cv::INTER_AREA);
  } else if (kind == "place") {
    cv::Mat background = cv::imread(op.at(1).get<std::string>(), cv::IMREAD_COLOR);
    if (background.empty()) throw std::runtime_error(op.at(1).get<std::string>() + ": cannot be decoded");
    cv::resize(background, out, cv::Size(op.at(2).get<int>(), op.at(3).get<int>()), 0, 0, cv::INTER_AREA);
    cv::Rect at(op.at(4).get<int>(), op.at(5).get<int>(), image.cols, image.rows);
    at &= cv::Rect(0, 0, out.cols, out.rows);
    image(cv::Rect(0, 0, at.width, at.height)).copyTo(out(at));
  } else if (kind == "dark") {
    cv::Mat noise(image.size(), CV_32FC3);
    cv::RNG rng(op.at(3).get<std::uint64_t>());
    rng.fill(noise, cv::RNG::NORMAL, 0.0, op.at(2).get<double>());
    cv::Mat scaled;
    image.convertTo(scaled, CV_32FC3, op.at(1).get<double>());
    cv::Mat(scaled + noise).convertTo(out, CV_8UC3);
  } else {
    throw std::runtime_error("unknown view operation " + kind);
  }
  return out;
}

// Mean milliseconds of `repeat` further runs of the same input (0 when repeat is 0).
double time_runs(const ov::onnx::Session& session, const ov::models_test::PoseInput& input, int repeat) {
  if (repeat <= 0) return 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeat; ++r) {
    if (!ov::models_test::run_all_outputs(session, "images", input.planes, {1, 3, 480, 480})) return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / repeat;
}

int run_views(const ov::onnx::Session& session, const std::string& save_dir, int repeat) {
  nlohmann::json views = nlohmann::json::parse(std::cin);
  for (const auto& view : views) {
    const std::string photo = view.at("photo").get<std::string>();
    cv::Mat picture = cv::imread(photo, cv::IMREAD_COLOR);
    if (picture.empty()) {
      std::cerr << photo << ": cannot be decoded\n";
      return 1;
    }
    try {
      for (const auto& op : view.at("ops")) picture = apply_view_op(picture, op);
    } catch (const std::exception& e) {
      std::cerr << photo << ": " << e.what() << "\n";
      return 1;
    }
    const std::string name = view.at("name").get<std::string>();
    if (!save_dir.empty()) cv::imwrite((std::filesystem::path(save_dir) / (name + ".png")).string(), picture);
    ov::models_test::PoseInput input = ov::models_test::prepare_pose_input(picture);
    auto outputs = ov::models_test::run_all_outputs(session, "images", input.planes, {1, 3, 480, 480});
    if (!outputs) {
      std::cerr << name << ": " << outputs.error().message << "\n";
      return 1;
    }
    nlohmann::json line = {{"image", photo},          {"variant", name},
                           {"width", picture.cols},   {"height", picture.rows},
                           {"outputs", outputs_json(*outputs)}};
    if (repeat > 0) line["ms"] = time_runs(session, input, repeat);
    std::cout << line.dump() << "\n";
  }
  return 0;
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
    std::cerr << "usage: model_runner MODEL.onnx [--dump DIR] [--variants] IMAGE... | --views [--save DIR] < VIEWS.json"
                 " | --rows < ROWS.json\n";
    return 2;
  }
  std::vector<std::string> images;
  std::string dump_dir;
  std::string save_dir;
  bool all_variants = false;
  bool rows = false;
  bool views = false;
  int threads = 0;
  int repeat = 0;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dump" && i + 1 < argc) {
      dump_dir = argv[++i];
    } else if (arg == "--save" && i + 1 < argc) {
      save_dir = argv[++i];
    } else if (arg == "--threads" && i + 1 < argc) {
      threads = std::atoi(argv[++i]);
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::atoi(argv[++i]);
    } else if (arg == "--rows") {
      rows = true;
    } else if (arg == "--views") {
      views = true;
    } else if (arg == "--variants") {
      all_variants = true;
    } else {
      images.push_back(arg);
    }
  }

  auto session = ov::models_test::load_session(argv[1], threads);
  if (!session) {
    std::cerr << session.error().message << "\n";
    return 1;
  }
  if (rows) return run_rows(*session);
  if (views) return run_views(*session, save_dir, repeat);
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
    if (!dump_dir.empty() && variant == "original") {
      dump_raw(dump_dir, std::filesystem::path(path).filename().string(), *outputs);
    }
    nlohmann::json line = {{"image", path},       {"variant", variant},
                           {"width", picture.cols}, {"height", picture.rows},
                           {"outputs", outputs_json(*outputs)}};
    if (repeat > 0) line["ms"] = time_runs(*session, input, repeat);
    std::cout << line.dump() << "\n";
    }
  }
  return 0;
}
