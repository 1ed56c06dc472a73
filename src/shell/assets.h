#pragma once
// The embedded front-end: a table of brotli-compressed files in the executable's read-only data,
// looked up by request path and decompressed per request. Nothing here touches GTK; every function
// is safe from any thread (the table is immutable).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace ov::shell {

// One file of the table: its path (beginning with "/") and where its compressed bytes lie in the blob.
struct EmbeddedAsset {
  std::string_view path;
  std::size_t offset = 0;
  std::size_t compressed_size = 0;
  std::size_t size = 0;  // decompressed
};

// Entries sorted by path (byte order), all pointing into one blob.
class AssetTable {
 public:
  AssetTable() = default;
  AssetTable(std::span<const EmbeddedAsset> entries, const std::uint8_t* blob) : entries_(entries), blob_(blob) {}

  const EmbeddedAsset* find(std::string_view path) const;
  Result<std::vector<std::uint8_t>> decompress(const EmbeddedAsset& asset) const;
  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
  const std::uint8_t* blob_ = nullptr;
};

struct Asset {
  std::string path;  // the table key that answered
  std::vector<std::uint8_t> bytes;
  std::string mime_type;
};

// The content type the web view gets for a file of the front-end, chosen by its extension. Scripts
// are ES modules and must be served as JavaScript.
std::string_view content_type_for(std::string_view path);

// Serves a request path: removes one trailing "/", percent-decodes, maps "" to "index.html", then
// tries the path, the path + ".html", the path + "/index.html" and "index.html". Client-side routes
// ("/results", "/library-results/<entry>/") thus load the entry page. Empty when even "index.html"
// is missing (or cannot be decompressed).
std::optional<Asset> lookup_asset(const AssetTable& table, std::string_view request_path);

}  // namespace ov::shell
