#include "onnx.h"

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "app_handle.h"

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

// The ONNX Runtime we ship reports usage to its vendor unless told not to: with its telemetry on, each
// process looks up the vendor's collector on the network every few seconds, keeps a device identifier
// and a queue of events (error texts, the executable's path) under ~/.cache and leaves files in the
// temporary folder. Nothing of the user's may leave the machine, so the runtime is told before its
// environment exists, whatever the user's own environment says. Set by a static initialiser: before
// main() and so before any thread of the program's own, the earliest the program can. Not before every
// thread: a library may start one as it loads (in the window program WebKit's initialiser starts
// JavaScriptCore's memory scavenger), and such a thread reading the environment at this moment would
// race with the write.
const bool telemetry_off_in_environment = ::setenv("ORT_DISABLE_TELEMETRY", "1", 1) == 0;

// The process's one environment, made by the first session and kept for the life of the process, with
// the runtime's telemetry switched off through its API as well.
Result<OrtEnv*> make_environment() {
  if (!telemetry_off_in_environment) return make_error("ONNX Runtime: its telemetry cannot be switched off");
  OrtEnv* env = nullptr;
  if (auto ok = check(api().CreateEnv(ORT_LOGGING_LEVEL_WARNING, "ostrel-vantyk", &env)); !ok) return ok.error();
  if (auto ok = check(api().DisableTelemetryEvents(env)); !ok) return ok.error();
  return env;
}

Result<OrtEnv*> environment() {
  if (auto table = api_table(); !table) return table.error();
  // Never destroyed, like the table: detached workers may still release their sessions while the
  // process's static objects go.
  static const auto* const env = new Result<OrtEnv*>(make_environment());
  return *env;
}

// Session options and the intra-op thread count set on them (0: none, ONNX Runtime chooses). ONNX
// Runtime cannot be asked for that count afterwards, so it is noted where it is set.
struct Options {
  std::unique_ptr<OrtSessionOptions, OptionsDeleter> handle;
  int intra_op_threads = 0;
  OrtSessionOptions* get() const { return handle.get(); }
};

// ONNX Runtime's defaults, but for what the settings change.
Result<Options> session_options(const SessionSettings& settings) {
  if (auto table = api_table(); !table) return table.error();
  OrtSessionOptions* raw = nullptr;
  if (auto ok = check(api().CreateSessionOptions(&raw)); !ok) return ok.error();
  Options options;
  options.handle.reset(raw);
  if (settings.intra_op_threads > 0) {
    if (auto ok = check(api().SetIntraOpNumThreads(options.get(), settings.intra_op_threads)); !ok) {
      return ok.error();
    }
    options.intra_op_threads = settings.intra_op_threads;
  }
  if (!settings.memory_pattern) {
    if (auto ok = check(api().DisableMemPattern(options.get())); !ok) return ok.error();
  }
  return options;
}

// A file in memory only, gone with its last descriptor: ONNX Runtime saves an optimised model only to a
// path, and a file on disk would be left behind by a program that ends at once (a signal, a close).
class MemoryFile {
 public:
  static Result<MemoryFile> create(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return make_error(std::string("cannot make a file in memory: ") + std::strerror(errno));
    return MemoryFile(fd);
  }
  MemoryFile(MemoryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  MemoryFile& operator=(MemoryFile&&) = delete;
  ~MemoryFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A path that opens this very file again, as long as it is open.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  explicit MemoryFile(int fd) : fd_(fd) {}
  int fd_;
};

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

// Whether an ONNX Runtime message tells of memory that could not be had.
bool reports_exhausted_memory(std::string_view message) {
  // ONNX Runtime has no status code of its own for it: an allocation that fails throws std::bad_alloc
  // inside the runtime, whose catch keeps its text ("Exception during loading: std::bad_alloc",
  // "Exception during initialization: std::bad_alloc", "Failed to load model with error:
  // std::bad_alloc"), and its arena says so in words.
  for (std::string_view sign : {"bad_alloc", "Failed to allocate memory", "Out of memory", "out of memory"}) {
    if (message.find(sign) != std::string_view::npos) return true;
  }
  return false;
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
  // Never destroyed: a detached pose worker may release its sessions through it while the process
  // ends and its static objects go.
  static const auto* const table = new Result<const OrtApi*>(api_table_for(ORT_API_VERSION));
  return *table;
}

const OrtApi& api() { return **api_table(); }

Result<void> check(OrtStatus* status) {
  if (status == nullptr) return {};
  Error error = make_error(std::string("ONNX Runtime: ") + api().GetErrorMessage(status));
  api().ReleaseStatus(status);
  error.out_of_memory = reports_exhausted_memory(error.message);
  return error;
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

Session::Session(OrtSession* session, std::shared_ptr<const std::vector<std::uint8_t>> weights)
    : weights_(std::move(weights)), session_(session) {}

Result<Session> Session::from_bytes(std::span<const std::uint8_t> model, SessionSettings settings) {
  auto options = session_options(settings);
  if (!options) return options.error();
  return create(model, options->get(), options->intra_op_threads, nullptr);
}

Result<Session> Session::from_prepared(const PreparedModel& model, SessionSettings settings) {
  auto options = session_options(settings);
  if (!options) return options.error();
  // The bytes are in ONNX Runtime's own format: the session neither copies them nor its weights.
  for (const char* key : {"session.use_ort_model_bytes_directly", "session.use_ort_model_bytes_for_initializers"}) {
    if (auto ok = check(api().AddSessionConfigEntry(options->get(), key, "1")); !ok) return ok.error();
  }
  return create(*model.bytes_, options->get(), options->intra_op_threads, model.bytes_);
}

Result<Session> Session::create(std::span<const std::uint8_t> model, OrtSessionOptions* options, int intra_op_threads,
                                std::shared_ptr<const std::vector<std::uint8_t>> weights) {
  auto env = environment();
  if (!env) return env.error();
  OrtSession* raw = nullptr;
  if (auto ok = check(api().CreateSessionFromArray(*env, model.data(), model.size(), options, &raw)); !ok) {
    return ok.error();
  }
  Session session(raw, std::move(weights));
  session.intra_op_threads_ = intra_op_threads;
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

Result<PreparedModel> PreparedModel::prepare(std::span<const std::uint8_t> model) {
  auto env = environment();
  if (!env) return env.error();
  // Optimising needs no thread of its own either: it runs on the worker that prepares.
  auto options = session_options({.intra_op_threads = kWorkerSessionSettings.intra_op_threads});
  if (!options) return options.error();
  auto saved = MemoryFile::create("ostrel-vantyk-model.ort");
  if (!saved) return saved.error();
  if (auto ok = check(api().SetOptimizedModelFilePath(options->get(), saved->path().c_str())); !ok) return ok.error();
  if (auto ok = check(api().AddSessionConfigEntry(options->get(), "session.save_model_format", "ORT")); !ok) {
    return ok.error();
  }
  // Saving with the processor-specific layout is what is meant here: silence the warning about it.
  if (auto ok = check(api().SetSessionLogSeverityLevel(options->get(), ORT_LOGGING_LEVEL_ERROR)); !ok) {
    return ok.error();
  }
  OrtSession* raw = nullptr;
  if (auto ok = check(api().CreateSessionFromArray(*env, model.data(), model.size(), options->get(), &raw)); !ok) {
    return ok.error();
  }
  api().ReleaseSession(raw);
  auto bytes = read_whole_file(saved->path());
  if (!bytes) return bytes.error();
  return PreparedModel(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
}

SharedModel::SharedModel(std::vector<std::uint8_t> file_bytes)
    : file_bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(file_bytes))) {}

Result<Session> SharedModel::open_session() {
  std::shared_ptr<const std::vector<std::uint8_t>> file_bytes;
  std::optional<PreparedModel> prepared;
  {
    // The first caller prepares while the others wait: they would only prepare the same again.
    std::lock_guard lock(mutex_);
    if (!tried_) {
      tried_ = true;
      auto made = PreparedModel::prepare(*file_bytes_);
      if (made) {
        prepared_ = std::move(*made);
        file_bytes_.reset();
      } else {
        std::fprintf(stderr, "the model cannot be prepared once for all its sessions, each loads it itself: %s\n",
                     made.error().message.c_str());
      }
    }
    prepared = prepared_;
    file_bytes = file_bytes_;
  }
  if (prepared) return Session::from_prepared(*prepared, kSessionSettings);
  return Session::from_bytes(*file_bytes, kSessionSettings);
}

}  // namespace ov::onnx
