#include "app_handle.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace ov {

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return make_error("cannot open " + path.string() + ": " + std::strerror(errno));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return make_error("cannot read " + path.string());
  return bytes;
}

}  // namespace ov
