/*
 * Finds and unpacks the front-end files embedded in the executable. find binary-searches the
 * path-sorted table, decompress inflates one entry's brotli bytes from the shared blob, and
 * lookup_asset normalizes a request path and tries its fallback candidates through both. The
 * content type of whichever entry answers comes from its extension.
 */
#include "assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "url_encoding.h"

namespace ov::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // Binary search that needs entries_ sorted in byte order. A lower_bound hit that is not an exact
  // match means the path is absent, so the result is nullptr.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const EmbeddedAsset& entry, std::string_view key) { return entry.path < key; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

Result<std::vector<std::uint8_t>> AssetTable::decompress(const EmbeddedAsset& asset) const {
  std::vector<std::uint8_t> out(asset.size);
  // decoded starts as the buffer's capacity and comes back as the count of bytes written. A count
  // short of asset.size fails the entry just as a decoder error does.
  std::size_t decoded = out.size();
  // An empty file compresses to a stream that still has to be read: give the decoder a valid pointer.
  std::uint8_t dummy = 0;
  BrotliDecoderResult status =
      BrotliDecoderDecompress(asset.compressed_size, blob_ + asset.offset, &decoded, out.empty() ? &dummy : out.data());
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return make_error("embedded asset " + std::string(asset.path) + " does not decompress");
  }
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".otf", "font/otf"},
      {".ttf", "font/ttf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".wasm", "application/wasm"},
  }};
  // Only the last path segment's extension counts, lowercased. "/assets/App.JS" gives ".js" and
  // text/javascript, while "/a.b/c" has none and gets application/octet-stream.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return type;
    }
  }
  return "application/octet-stream";
}

std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  // The slash is trimmed before decoding, so an encoded "%2F" at the end survives. "/results/"
  // tries "/results", "/results.html", "/results/index.html" and then "/index.html".
  if (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const auto& candidate : candidates) {
    const EmbeddedAsset* entry = table.find("/" + candidate);
    if (entry == nullptr) continue;
    auto bytes = table.decompress(*entry);
    // A decompression failure ends the search empty, without trying the later candidates.
    if (!bytes) return std::nullopt;
    return Asset{std::string(entry->path), std::move(*bytes), std::string(content_type_for(entry->path))};
  }
  return std::nullopt;
}

}  // namespace ov::shell
