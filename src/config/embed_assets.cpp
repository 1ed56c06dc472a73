// Build tool: packs the front-end's build output into the executable. Every file is brotli-compressed
// into one blob, which the generated source pulls into read-only data with .incbin; the table of
// paths is a sorted array for binary search. Also turns the window icon (a PNG) into 32 x 32 RGBA.
//
//   embed_assets <front-end folder> <icon.png> <out.cpp> <out.bin>
//
// The outputs are rewritten only when the inputs changed (names, sizes, modification times), so a
// build that runs this every time recompiles nothing when the front-end did not change.

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kIconSize = 32;
constexpr const char* kFormat = "embed_assets 1";  // bump when the output's form changes

struct SourceFile {
  std::string key;  // "/" + path relative to the folder, with "/" separators
  fs::path path;
  std::uintmax_t size = 0;
  long long modified = 0;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_if_changed(const fs::path& path, const std::string& content) {
  if (fs::exists(path) && read_file(path) == content) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return true;
}

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

long long modified_ns(const fs::path& path) {
  return static_cast<long long>(fs::last_write_time(path).time_since_epoch().count());
}

std::string compress(const std::string& raw, const std::string& key) {
  BrotliEncoderMode mode = BROTLI_MODE_GENERIC;
  for (const char* text : {".html", ".js", ".css", ".svg", ".json", ".txt"}) {
    if (key.ends_with(text)) mode = BROTLI_MODE_TEXT;
  }
  if (key.ends_with(".ttf") || key.ends_with(".otf") || key.ends_with(".woff")) mode = BROTLI_MODE_FONT;
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 64, '\0');
  std::size_t size = out.size();
  // Quality 11 is slow on multi-megabyte pictures; 9 loses little there.
  int quality = raw.size() > (1u << 20) ? 9 : BROTLI_MAX_QUALITY;
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, mode, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli cannot compress " + key);
  }
  out.resize(size);
  return out;
}

std::string icon_rgba(const fs::path& png) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file_at_scale(png.c_str(), kIconSize, kIconSize, FALSE, &error);
  if (loaded == nullptr) {
    std::string message = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    throw std::runtime_error("cannot read the icon " + png.string() + ": " + message);
  }
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(loaded) ? GDK_PIXBUF(g_object_ref(loaded))
                                                      : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  std::string out;
  for (int row = 0; row < kIconSize; ++row) {
    out.append(reinterpret_cast<const char*>(pixels + row * stride), kIconSize * 4);
  }
  g_object_unref(rgba);
  return out;
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: embed_assets <front-end folder> <icon.png> <out.cpp> <out.bin>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  const fs::path icon = argv[2];
  const fs::path out_cpp = argv[3];
  const fs::path out_bin = argv[4];
  try {
    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      auto relative = fs::relative(entry.path(), folder).generic_string();
      files.push_back({"/" + relative, entry.path(), entry.file_size(), modified_ns(entry.path())});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    if (std::none_of(files.begin(), files.end(), [](const auto& f) { return f.key == "/index.html"; })) {
      throw std::runtime_error(folder.string() + " holds no index.html");
    }

    std::ostringstream manifest;
    manifest << kFormat << "|" << icon.string() << "|" << fs::file_size(icon) << "|" << modified_ns(icon);
    for (const auto& f : files) manifest << "|" << f.key << "|" << f.size << "|" << f.modified;
    const std::string stamp = "// inputs " + std::to_string(fnv1a(manifest.str())) + "\n";
    if (fs::exists(out_cpp) && fs::exists(out_bin) && read_file(out_cpp).starts_with(stamp)) return 0;

    std::vector<std::future<std::string>> compressed;
    for (const auto& f : files) {
      compressed.push_back(std::async(std::launch::async, [&f] { return compress(read_file(f.path), f.key); }));
    }

    std::string blob;
    std::ostringstream table;
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string bytes = compressed[i].get();
      table << "    {" << cpp_string(files[i].key) << ", " << blob.size() << "u, " << bytes.size() << "u, "
            << files[i].size << "u},\n";
      blob += bytes;
      while (blob.size() % 16 != 0) blob.push_back('\0');
    }

    const std::string rgba = icon_rgba(icon);
    std::ostringstream pixels;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      pixels << static_cast<unsigned>(static_cast<unsigned char>(rgba[i])) << (i % 24 == 23 ? ",\n" : ",");
    }

    std::ostringstream cpp;
    cpp << stamp << "// Written by embed_assets from " << folder.string() << "; do not edit.\n"
        << "// blob " << blob.size() << " bytes, content " << fnv1a(blob) << "\n"
        << "#include <cstdint>\n#include \"generated_context.h\"\n\n"
        << "__asm__(\".section .rodata.ov_assets,\\\"a\\\",@progbits\\n\"\n"
        << "        \".balign 16\\n\"\n"
        << "        \".globl ov_assets_blob\\n\"\n"
        << "        \".hidden ov_assets_blob\\n\"\n"
        << "        \"ov_assets_blob:\\n\"\n"
        << "        \".incbin \\\"" << fs::absolute(out_bin).string() << "\\\"\\n\"\n"
        << "        \".byte 0\\n\"\n"
        << "        \".previous\\n\");\n\n"
        << "extern \"C\" __attribute__((visibility(\"hidden\"))) const std::uint8_t ov_assets_blob[];\n\n"
        << "namespace ov::config {\n\nnamespace {\n"
        << "constexpr shell::EmbeddedAsset kAssets[] = {\n"
        << table.str() << "};\n\n"
        << "constexpr std::uint8_t kIcon[" << rgba.size() << "] = {\n"
        << pixels.str() << "};\n}  // namespace\n\n"
        << "const shell::AssetTable& embedded_assets() {\n"
        << "  static const shell::AssetTable table(kAssets, ov_assets_blob);\n  return table;\n}\n\n"
        << "shell::Icon default_window_icon() { return shell::Icon{kIcon, " << kIconSize << ", " << kIconSize
        << "}; }\n\n}  // namespace ov::config\n";

    write_if_changed(out_bin, blob);
    write_if_changed(out_cpp, cpp.str());
    std::cout << "embed_assets: " << files.size() << " files, " << blob.size() << " bytes compressed\n";
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
