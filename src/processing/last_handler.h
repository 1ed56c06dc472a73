#pragma once
// The last handler of a thread whose failures must stay with it (the analysis thread, the camera
// thread, the pose workers, the work finished at the end of the program): an exception that leaves a
// thread ends the program. Such a thread's work reports its own failures; what still arrives as an
// exception is reported here, and nothing thrown while that report is built or made (the memory
// exhausted, an emit that throws) leaves it either.

#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "result.h"

namespace ov {

// Stands for a failure's message where the message cannot be built: the memory is exhausted.
inline constexpr std::string_view kOutOfMemory = "it ran out of memory";

// `prefix` followed by the exception's message ("an unknown exception" for none), or nullopt where that
// text cannot be built.
std::optional<Error> exception_error(std::string_view prefix, const char* what) noexcept;

// Writes "<prefix><text>\n" to stderr without allocating: for a failure no report took.
void write_unreported(std::string_view prefix, std::string_view text) noexcept;

// Reports a failure that arrived as an exception and lets nothing out: `report` gets the Error of
// exception_error, or, where that cannot be built, prefix + kOutOfMemory. Where neither can be built
// or `report` throws, the failure's text goes to stderr alone. Answers whether `report` took it.
template <typename Report>
bool report_exception(std::string_view prefix, const char* what, Report& report) noexcept {
  std::optional<Error> error = exception_error(prefix, what);
  if (!error) error = exception_error(prefix, kOutOfMemory.data());
  if (!error) {
    write_unreported(prefix, kOutOfMemory);
    return false;
  }
  try {
    report(static_cast<const Error&>(*error));
    return true;
  } catch (...) {
    write_unreported({}, error->message);
    return false;
  }
}

// Runs `work` on a thread's behalf and reports an exception it throws, of any type, through
// report_exception; the exhausted memory by the fixed text, which says what happened where
// "std::bad_alloc" would not. Answers false only for a failure that `report` could not take.
template <typename Work, typename Report>
bool run_to_the_end(std::string_view prefix, Work&& work, Report&& report) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::bad_alloc&) {
    return report_exception(prefix, kOutOfMemory.data(), report);
  } catch (const std::exception& e) {
    return report_exception(prefix, e.what(), report);
  } catch (...) {
    return report_exception(prefix, nullptr, report);
  }
}

}  // namespace ov
