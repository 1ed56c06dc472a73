#pragma once
// A value or an error, in the shape of C++23's std::expected (g++ 12 has none).
// Fallible operations of the pipeline and the commands return Result<T>; exceptions from libraries
// (OpenCV, the JSON reader) are turned into an Error at the call site.

#include <string>
#include <utility>
#include <variant>

namespace ov {

// The kinds of failure the page explains in its own language; the message stays the technical detail.
namespace error_code {
inline constexpr const char* kNotAVideo = "not_a_video";                  // no frame could be read
inline constexpr const char* kCannotOpen = "cannot_open";                 // the file is missing or unreadable
inline constexpr const char* kModelsMissing = "models_missing";           // a model file cannot be read
inline constexpr const char* kCameraUnavailable = "camera_unavailable";   // no camera, or one in use
inline constexpr const char* kFolderNotWritable = "folder_not_writable";  // the recording cannot be written
inline constexpr const char* kInvalidFileName = "invalid_file_name";      // the path is not UTF-8 text
inline constexpr const char* kOther = "other";
}  // namespace error_code

struct Error {
  std::string message;
  // Set where the failure is first known; an error passed on unchanged keeps it.
  std::string code = error_code::kOther;
  // The memory was exhausted: no fault of the file or the model at hand, whose own code (a model that
  // "cannot be read") would send the user the wrong way. Set where the failure is first known.
  bool out_of_memory = false;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit by design

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

inline Error make_error(std::string message, std::string code = error_code::kOther) {
  return Error{.message = std::move(message), .code = std::move(code), .out_of_memory = false};
}

}  // namespace ov
