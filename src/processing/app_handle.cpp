#include "app_handle.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ov {

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return make_error("cannot read " + path.string() + ": it is a folder");
  std::ifstream file(path, std::ios::binary);
  if (!file) return make_error("cannot open " + path.string() + ": " + std::strerror(errno));
  try {
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return make_error("cannot read " + path.string());
    return bytes;
  } catch (const std::exception& e) {
    return make_error("cannot read " + path.string() + ": " + e.what());
  }
}

}  // namespace ov
