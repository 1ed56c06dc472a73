#pragma once
// A small RAII layer over the ONNX Runtime C API: one environment per process (made by the first
// session), sessions from model bytes in memory or from a model prepared once for many sessions,
// tensors over caller-owned buffers, outputs by name.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <onnxruntime_c_api.h>

#include "result.h"

namespace ov::onnx {

// The API table of the loaded ONNX Runtime library for the API version these headers describe, or
// why there is none: an older library found first on the library path answers no table for a newer
// version, and the program must say so instead of crashing. Asked once per process; every later call
// gives the same answer, so each worker reports the same clear error.
Result<const OrtApi*> api_table();

// The same table for any API version (tests ask for one the library does not have).
Result<const OrtApi*> api_table_for(std::uint32_t version);

// The table itself, only where api_table() has succeeded: everything that creates an environment, a
// session or a tensor checks api_table() first, so every handle released through it was made by it.
const OrtApi& api();

// Turns an OrtStatus into a Result, releasing the status. A status that reports the memory exhausted
// gives an Error marked out_of_memory.
Result<void> check(OrtStatus* status);

struct ValueDeleter {
  void operator()(OrtValue* value) const { api().ReleaseValue(value); }
};
using Value = std::unique_ptr<OrtValue, ValueDeleter>;

// A float tensor over `data` (not copied: the buffer must outlive the value).
Result<Value> float_tensor(std::span<float> data, std::span<const std::int64_t> shape);

struct TensorInfo {
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  std::vector<std::int64_t> shape;
  std::size_t element_count = 0;
};
Result<TensorInfo> tensor_info(const OrtValue& value);

// Element data of a tensor output; the caller checks the type first.
Result<const void*> tensor_data(const OrtValue& value);

// A model file made ready once for any number of sessions. ONNX Runtime optimises the graph as it
// would for every session (it folds the float16 weights into float32 and lays the convolutions out
// for this processor's fast kernels, in the main graph and in every branch of an If) and saves the
// result in its own format; a session built from it takes its weights in place from these bytes
// instead of making its own copy. The saved form suits only the processor it was made on, so it
// lives in memory for the sessions of this run and is never kept on disk.
class PreparedModel {
 public:
  static Result<PreparedModel> prepare(std::span<const std::uint8_t> model);

  std::span<const std::uint8_t> bytes() const { return *bytes_; }

 private:
  friend class Session;
  explicit PreparedModel(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

// What a session sets beyond ONNX Runtime's defaults.
struct SessionSettings {
  // 0: ONNX Runtime's own choice, a pool for this session alone with a thread per processor core the
  // runtime finds (none where it finds one core). 1: the session runs on the calling thread and
  // starts no thread.
  int intra_op_threads = 0;
  // ONNX Runtime's memory pattern: it plans a run's working memory as one block per input shape.
  bool memory_pattern = true;
};

// The sessions of the pose workers' pool, the pose model's and both classifiers': each runs on its
// worker's own thread and starts none. The pool works in parallel through its workers, a frame each;
// ONNX Runtime's default would add a thread pool per session (W x 3 of them, each sized to the cores
// the runtime finds, their threads spinning while they wait), which take the processors from one
// another and from the decoder.
inline constexpr SessionSettings kWorkerSessionSettings{.intra_op_threads = 1};

class Session {
 public:
  static Result<Session> from_bytes(std::span<const std::uint8_t> model, SessionSettings settings = {});
  // A session over a prepared model's bytes: it keeps them alive and reads its weights from them.
  static Result<Session> from_prepared(const PreparedModel& model, SessionSettings settings = {});

  // The intra-op thread count set on this session's options; 0 where ONNX Runtime chose its own.
  int intra_op_threads() const { return intra_op_threads_; }

  const std::vector<std::string>& input_names() const { return input_names_; }
  const std::vector<std::string>& output_names() const { return output_names_; }

  // Declared shape of an input (-1 for a free dimension).
  Result<std::vector<std::int64_t>> input_shape(std::size_t index) const;

  // Runs with one input; the outputs come back in the order asked for. An output name the model does
  // not have is an error.
  Result<std::vector<Value>> run(const std::string& input_name, const OrtValue& input,
                                 const std::vector<std::string>& outputs) const;

 private:
  struct Deleter {
    void operator()(OrtSession* session) const { api().ReleaseSession(session); }
  };
  Session(OrtSession* session, std::shared_ptr<const std::vector<std::uint8_t>> weights);
  static Result<Session> create(std::span<const std::uint8_t> model, OrtSessionOptions* options, int intra_op_threads,
                                std::shared_ptr<const std::vector<std::uint8_t>> weights);
  // Declared before the session, so the session is released first: it reads its weights from here.
  std::shared_ptr<const std::vector<std::uint8_t>> weights_;
  std::unique_ptr<OrtSession, Deleter> session_;
  std::vector<std::string> input_names_;
  std::vector<std::string> output_names_;
  int intra_op_threads_ = 0;
};

// One model for all the sessions of a pool, each session still its own: the first session asked for
// prepares the model (the others wait for it), and every session is then built over the one
// prepared copy, so W sessions hold the weights once. Where the model cannot be prepared, each session
// is built from the file's bytes as an ordinary session.
//
// The pool's sessions run on their workers' threads (kWorkerSessionSettings) and without the memory
// pattern: W of them run at once, and without it each holds a quarter less working memory (the pose
// session: 25 instead of 32 MiB at most in use, 34 instead of 67 MiB taken by its arena), and the
// workers took no more processor time.
class SharedModel {
 public:
  static constexpr SessionSettings kSessionSettings{.intra_op_threads = kWorkerSessionSettings.intra_op_threads,
                                                    .memory_pattern = false};

  explicit SharedModel(std::vector<std::uint8_t> file_bytes);

  // Safe to call from many threads at once.
  Result<Session> open_session();

 private:
  std::mutex mutex_;
  std::shared_ptr<const std::vector<std::uint8_t>> file_bytes_;  // dropped once prepared
  std::optional<PreparedModel> prepared_;
  bool tried_ = false;
};

}  // namespace ov::onnx
