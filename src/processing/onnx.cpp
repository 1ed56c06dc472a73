#include "onnx.h"

#include <algorithm>
#include <string>

namespace ov::onnx {
namespace {

struct EnvDeleter {
  void operator()(OrtEnv* env) const { api().ReleaseEnv(env); }
};
struct OptionsDeleter {
  void operator()(OrtSessionOptions* options) const { api().ReleaseSessionOptions(options); }
};
struct TypeInfoDeleter {
  void operator()(OrtTypeInfo* info) const { api().ReleaseTypeInfo(info); }
};
struct ShapeInfoDeleter {
  void operator()(OrtTensorTypeAndShapeInfo* info) const { api().ReleaseTensorTypeAndShapeInfo(info); }
};
struct MemoryInfoDeleter {
  void operator()(OrtMemoryInfo* info) const { api().ReleaseMemoryInfo(info); }
};

// The process's one environment, made by the first session and kept for the life of the process.
Result<OrtEnv*> environment() {
  if (auto table = api_table(); !table) return table.error();
  static OrtEnv* env = nullptr;
  static OrtStatus* status = api().CreateEnv(ORT_LOGGING_LEVEL_WARNING, "ostrel-vantyk", &env);
  if (status != nullptr) return make_error(std::string("ONNX Runtime: ") + api().GetErrorMessage(status));
  return env;
}

Result<std::vector<std::string>> names(OrtSession* session, bool inputs) {
  OrtAllocator* allocator = nullptr;
  if (auto ok = check(api().GetAllocatorWithDefaultOptions(&allocator)); !ok) return ok.error();
  std::size_t count = 0;
  if (auto ok = check(inputs ? api().SessionGetInputCount(session, &count)
                             : api().SessionGetOutputCount(session, &count));
      !ok) {
    return ok.error();
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (auto ok = check(inputs ? api().SessionGetInputName(session, i, allocator, &name)
                               : api().SessionGetOutputName(session, i, allocator, &name));
        !ok) {
      return ok.error();
    }
    out.emplace_back(name);
    (void)check(api().AllocatorFree(allocator, name));
  }
  return out;
}

}  // namespace

Result<const OrtApi*> api_table_for(std::uint32_t version) {
  const OrtApiBase* base = OrtGetApiBase();
  if (base == nullptr) return make_error("ONNX Runtime: the library gives no API");
  const OrtApi* table = base->GetApi(version);
  if (table == nullptr) {
    const char* loaded = base->GetVersionString != nullptr ? base->GetVersionString() : nullptr;
    return make_error("ONNX Runtime: the loaded library (version " + std::string(loaded != nullptr ? loaded : "unknown") +
                      ") does not offer API version " + std::to_string(version) +
                      "; this program needs ONNX Runtime with that API, as shipped beside the executable");
  }
  return table;
}

Result<const OrtApi*> api_table() {
  static const Result<const OrtApi*> table = api_table_for(ORT_API_VERSION);
  return table;
}

const OrtApi& api() { return **api_table(); }

Result<void> check(OrtStatus* status) {
  if (status == nullptr) return {};
  std::string message = std::string("ONNX Runtime: ") + api().GetErrorMessage(status);
  api().ReleaseStatus(status);
  return make_error(std::move(message));
}

Result<Value> float_tensor(std::span<float> data, std::span<const std::int64_t> shape) {
  if (auto table = api_table(); !table) return table.error();
  OrtMemoryInfo* raw_info = nullptr;
  if (auto ok = check(api().CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &raw_info)); !ok) {
    return ok.error();
  }
  std::unique_ptr<OrtMemoryInfo, MemoryInfoDeleter> info(raw_info);
  OrtValue* value = nullptr;
  if (auto ok = check(api().CreateTensorWithDataAsOrtValue(info.get(), data.data(), data.size_bytes(), shape.data(),
                                                           shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &value));
      !ok) {
    return ok.error();
  }
  return Value(value);
}

Result<TensorInfo> tensor_info(const OrtValue& value) {
  int is_tensor = 0;
  if (auto ok = check(api().IsTensor(&value, &is_tensor)); !ok) return ok.error();
  if (!is_tensor) return make_error("the output is not a tensor");
  OrtTensorTypeAndShapeInfo* raw = nullptr;
  if (auto ok = check(api().GetTensorTypeAndShape(&value, &raw)); !ok) return ok.error();
  std::unique_ptr<OrtTensorTypeAndShapeInfo, ShapeInfoDeleter> shape_info(raw);
  TensorInfo info;
  std::size_t dims = 0;
  if (auto ok = check(api().GetTensorElementType(raw, &info.type)); !ok) return ok.error();
  if (auto ok = check(api().GetDimensionsCount(raw, &dims)); !ok) return ok.error();
  info.shape.resize(dims);
  if (auto ok = check(api().GetDimensions(raw, info.shape.data(), dims)); !ok) return ok.error();
  if (auto ok = check(api().GetTensorShapeElementCount(raw, &info.element_count)); !ok) return ok.error();
  return info;
}

Result<const void*> tensor_data(const OrtValue& value) {
  void* data = nullptr;
  if (auto ok = check(api().GetTensorMutableData(const_cast<OrtValue*>(&value), &data)); !ok) return ok.error();
  return static_cast<const void*>(data);
}

Session::Session(OrtSession* session) : session_(session) {}

Result<Session> Session::from_bytes(std::span<const std::uint8_t> model, int intra_op_threads) {
  auto env = environment();
  if (!env) return env.error();
  OrtSessionOptions* raw_options = nullptr;
  if (auto ok = check(api().CreateSessionOptions(&raw_options)); !ok) return ok.error();
  std::unique_ptr<OrtSessionOptions, OptionsDeleter> options(raw_options);
  if (intra_op_threads > 0) {
    if (auto ok = check(api().SetIntraOpNumThreads(options.get(), intra_op_threads)); !ok) return ok.error();
  }
  OrtSession* raw = nullptr;
  if (auto ok = check(api().CreateSessionFromArray(*env, model.data(), model.size(), options.get(), &raw)); !ok) {
    return ok.error();
  }
  Session session(raw);
  auto inputs = names(raw, true);
  if (!inputs) return inputs.error();
  auto outputs = names(raw, false);
  if (!outputs) return outputs.error();
  session.input_names_ = std::move(*inputs);
  session.output_names_ = std::move(*outputs);
  return session;
}

Result<std::vector<std::int64_t>> Session::input_shape(std::size_t index) const {
  OrtTypeInfo* raw = nullptr;
  if (auto ok = check(api().SessionGetInputTypeInfo(session_.get(), index, &raw)); !ok) return ok.error();
  std::unique_ptr<OrtTypeInfo, TypeInfoDeleter> type_info(raw);
  const OrtTensorTypeAndShapeInfo* tensor = nullptr;
  if (auto ok = check(api().CastTypeInfoToTensorInfo(raw, &tensor)); !ok) return ok.error();
  if (tensor == nullptr) return make_error("input " + std::to_string(index) + " is not a tensor");
  std::size_t dims = 0;
  if (auto ok = check(api().GetDimensionsCount(tensor, &dims)); !ok) return ok.error();
  std::vector<std::int64_t> shape(dims);
  if (auto ok = check(api().GetDimensions(tensor, shape.data(), dims)); !ok) return ok.error();
  return shape;
}

Result<std::vector<Value>> Session::run(const std::string& input_name, const OrtValue& input,
                                        const std::vector<std::string>& outputs) const {
  for (const auto& name : outputs) {
    if (std::find(output_names_.begin(), output_names_.end(), name) == output_names_.end()) {
      return make_error("the model has no output named \"" + name + "\"");
    }
  }
  const char* input_names[] = {input_name.c_str()};
  const OrtValue* inputs[] = {&input};
  std::vector<const char*> output_names;
  for (const auto& name : outputs) output_names.push_back(name.c_str());
  std::vector<OrtValue*> raw(outputs.size(), nullptr);
  if (auto ok = check(api().Run(session_.get(), nullptr, input_names, inputs, 1, output_names.data(),
                                output_names.size(), raw.data()));
      !ok) {
    for (auto* value : raw) {
      if (value != nullptr) api().ReleaseValue(value);
    }
    return ok.error();
  }
  std::vector<Value> values;
  for (auto* value : raw) values.emplace_back(value);
  return values;
}

}  // namespace ov::onnx
