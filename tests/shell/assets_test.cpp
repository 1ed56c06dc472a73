// The embedded front-end: lookup with its fallbacks, content types, decompression; and the table the
// build really embedded, checked against the front-end folder it came from.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets.h"
#include "generated_context.h"

namespace ov::shell {
namespace {

// A table made the way the build makes it: real brotli streams in one blob, entries sorted by path.
class TestTable {
 public:
  // Compresses the files in map order, which is sorted by path. Each stream is appended to one
  // blob, with its offset, compressed size and original size recorded.
  explicit TestTable(const std::map<std::string, std::string>& files) {
    for (const auto& [path, content] : files) {
      // 16 bytes of room beyond the encoder's worst-case bound. size goes in as the buffer's
      // capacity and comes back as the stream's length.
      std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()) + 16);
      std::size_t size = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                        content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                                        &size, out.data()));
      paths_.push_back(path);
      offsets_.push_back({blob_.size(), size, content.size()});
      // Only the bytes actually written are copied, so each offset is where the next stream
      // starts.
      blob_.insert(blob_.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size));
    }
    // paths_ no longer grows in this pass, so the strings the entries are made from stay in place.
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i], offsets_[i][0], offsets_[i][1], offsets_[i][2]});
    }
  }
  // The table is given blob_'s raw pointer, so it must not outlive this TestTable.
  AssetTable table() const { return AssetTable(entries_, blob_.data()); }

 private:
  std::vector<std::string> paths_;
  std::vector<std::array<std::size_t, 3>> offsets_;
  std::vector<std::uint8_t> blob_;
  std::vector<EmbeddedAsset> entries_;
};

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

const std::map<std::string, std::string> kFiles = {
    {"/index.html", "<!doctype html><title>entry</title>"},
    {"/assets/Main-CbSAlALl.js", "export const main = 1;"},
    {"/assets/index-CCRA9do-.css", "body{}"},
    {"/assets/Logo-BzOvKpeV.svg", "<svg/>"},
    {"/assets/Text-AKXA_Lt2.otf", "OTTO"},
    {"/assets/Inter-C9_sHzqi.ttf", "\x00\x01\x00\x00"},
    {"/about.html", "about page"},
    {"/guide/index.html", "guide page"},
    {"/assets/a b+c.js", "spaced"},
    {"/empty.txt", ""},
};

struct LookupCase {
  const char* request;
  const char* served;  // table key that answers
  const char* mime;
};

TEST(AssetLookup, FindsFilesAndFallsBackToTheEntryPage) {
  TestTable made(kFiles);
  AssetTable table = made.table();
  // The expected order: the path as given, after percent-decoding and dropping one leading and one
  // trailing "/". Then the path with ".html", then with "/index.html". Anything still unmatched
  // gets /index.html, which is how client-side routes and missing assets reach the entry page. An
  // unknown extension such as .txt is typed application/octet-stream.
  const LookupCase cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/Main-CbSAlALl.js", "/assets/Main-CbSAlALl.js", "text/javascript"},
      {"/assets/Main-CbSAlALl.js/", "/assets/Main-CbSAlALl.js", "text/javascript"},  // one trailing "/" goes
      {"/assets/index-CCRA9do-.css", "/assets/index-CCRA9do-.css", "text/css"},
      {"/assets/Logo-BzOvKpeV.svg", "/assets/Logo-BzOvKpeV.svg", "image/svg+xml"},
      {"/assets/Text-AKXA_Lt2.otf", "/assets/Text-AKXA_Lt2.otf", "font/otf"},
      {"/assets/Inter-C9_sHzqi.ttf", "/assets/Inter-C9_sHzqi.ttf", "font/ttf"},
      {"/about", "/about.html", "text/html"},              // path + ".html"
      {"/guide", "/guide/index.html", "text/html"},        // path + "/index.html"
      {"/guide/", "/guide/index.html", "text/html"},
      {"/results", "/index.html", "text/html"},            // client-side routes
      {"/start", "/index.html", "text/html"},
      {"/library-results/talk-1700000000000/", "/index.html", "text/html"},
      {"/assets/missing.js", "/index.html", "text/html"},
      {"/assets/a%20b%2Bc.js", "/assets/a b+c.js", "text/javascript"},  // percent-decoded
      {"/assets/a b+c.js", "/assets/a b+c.js", "text/javascript"},
      {"/empty.txt", "/empty.txt", "application/octet-stream"},
      {"//index.html", "/index.html", "text/html"},  // one leading "/" is dropped; the rest falls back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto asset = lookup_asset(table, c.request);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->path, c.served);
    EXPECT_EQ(asset->mime_type, c.mime);
    // Checks the decompressed bytes as well as the key, so a wrong offset or size in the table
    // fails here.
    EXPECT_EQ(text_of(asset->bytes), kFiles.at(c.served));
  }
}

TEST(AssetLookup, ReportsMissingOnlyWithoutAnEntryPage) {
  // Without /index.html there is nothing to fall back to, so only an exact match succeeds.
  TestTable made(std::map<std::string, std::string>{{"/assets/only.js", "x"}});
  AssetTable table = made.table();
  EXPECT_TRUE(lookup_asset(table, "/assets/only.js").has_value());
  EXPECT_FALSE(lookup_asset(table, "/").has_value());
  EXPECT_FALSE(lookup_asset(table, "/results").has_value());
}

TEST(AssetLookup, CorruptCompressedDataIsNotServed) {
  const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
  // The declared original size is never reached, because decompressing the stream fails.
  const EmbeddedAsset entries[] = {{"/index.html", 0, sizeof garbage, 100}};
  AssetTable table(entries, garbage);
  EXPECT_FALSE(table.decompress(entries[0]).has_value());
  // Because the only entry is the entry page, a failed decompression makes the lookup report
  // nothing rather than serve an empty or partial page.
  EXPECT_FALSE(lookup_asset(table, "/").has_value());
}

// The table the build embedded holds exactly the files of the front-end folder, each decompressing
// to its original bytes, and serves them with a content type fit for the web view.
TEST(EmbeddedFrontEnd, MatchesTheFolderItWasBuiltFrom) {
  namespace fs = std::filesystem;
  const AssetTable& table = config::embedded_assets();
  std::map<std::string, fs::path> on_disk;
  // OV_UI_DIST is the front-end folder's path. Keys are shaped like table paths, with a leading
  // "/" and forward slashes.
  for (const auto& entry : fs::recursive_directory_iterator(OV_UI_DIST)) {
    if (entry.is_regular_file()) on_disk["/" + fs::relative(entry.path(), OV_UI_DIST).generic_string()] = entry.path();
  }
  // With equal counts, the loop then needs each table path to be a file on disk.
  ASSERT_EQ(table.entries().size(), on_disk.size());
  for (const auto& entry : table.entries()) {
    SCOPED_TRACE(std::string(entry.path));
    auto it = on_disk.find(std::string(entry.path));
    ASSERT_NE(it, on_disk.end());
    std::ifstream file(it->second, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    auto bytes = table.decompress(entry);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(text_of(*bytes), content.str());
    if (entry.path.ends_with(".js")) {
      EXPECT_EQ(content_type_for(entry.path), "text/javascript");
    }
  }

  // /results matches no embedded file, so it tests the entry-page fallback on the real table.
  auto entry_page = lookup_asset(table, "/results");
  ASSERT_TRUE(entry_page.has_value());
  EXPECT_EQ(entry_page->path, "/index.html");
  EXPECT_EQ(entry_page->mime_type, "text/html");
}

}  // namespace
}  // namespace ov::shell
