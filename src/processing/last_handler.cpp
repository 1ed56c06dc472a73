#include "last_handler.h"

#include <unistd.h>

#include <string>

namespace ov {

std::optional<Error> exception_error(std::string_view prefix, const char* what) noexcept {
  try {
    std::string message(prefix);
    message += what != nullptr ? what : "an unknown exception";
    return Error{.message = std::move(message)};
  } catch (...) {
    return std::nullopt;
  }
}

void write_unreported(std::string_view prefix, std::string_view text) noexcept {
  // write() rather than stdio: nothing is allocated, and nothing is left in a buffer that a process
  // ending at once would drop.
  for (std::string_view part : {prefix, text, std::string_view("\n")}) {
    while (!part.empty()) {
      const ssize_t written = ::write(STDERR_FILENO, part.data(), part.size());
      if (written <= 0) return;
      part.remove_prefix(static_cast<std::size_t>(written));
    }
  }
}

}  // namespace ov
