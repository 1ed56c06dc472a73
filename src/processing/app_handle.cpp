#include "app_handle.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

#include "last_handler.h"

namespace ov {

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return make_error("cannot read " + path.string() + ": it is a folder");
  std::ifstream file(path, std::ios::binary);
  if (!file) return make_error("cannot open " + path.string() + ": " + std::strerror(errno));
  try {
    auto bytes = read_stream(file);
    if (file.bad()) return make_error("cannot read " + path.string());
    return bytes;
  } catch (const std::bad_alloc&) {
    // The file may be whole and readable: what failed is the memory to hold it.
    Error exhausted = make_error("cannot read " + path.string() + ": " + std::string(kOutOfMemory));
    exhausted.out_of_memory = true;
    return exhausted;
  } catch (const std::exception& e) {
    return make_error("cannot read " + path.string() + ": " + e.what());
  }
}

std::vector<std::uint8_t> read_stream(std::istream& in) {
  // Byte by byte through a stream iterator takes most of a second for the 9 MB pose model, which the
  // pool reads once per worker before the first frame can be handed over.
  std::vector<std::uint8_t> bytes;
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
  }
  return bytes;
}

}  // namespace ov
