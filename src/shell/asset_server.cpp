#include "asset_server.h"

#include <glib.h>
#include <libsoup/soup.h>
#include <sys/random.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <future>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "gobject.h"
#include "url_encoding.h"

namespace ov::shell {

struct AssetServer::State {
  std::vector<std::string> scope;
  std::string token;
  std::uint16_t port = 0;
  GMainContextPtr context;
  GMainLoopPtr loop;
  std::thread thread;
};

namespace {

Result<std::string> random_token() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) return make_error("no random bytes for the asset protocol's token");
    filled += static_cast<std::size_t>(got);
  }
  std::string token;
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

bool in_scope(const std::vector<std::string>& scope, const std::string& path) {
  for (const auto& pattern : scope) {
    // GPattern's "*" also matches "/", so "**" covers every path.
    if (g_pattern_match_simple(pattern.c_str(), path.c_str())) return true;
  }
  return false;
}

std::string mime_type_of(const std::string& path) {
  GCharPtr guessed(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
  GCharPtr mime(guessed ? g_content_type_get_mime_type(guessed.get()) : nullptr);
  return mime ? std::string(mime.get()) : std::string("application/octet-stream");
}

// What a "Range" header asks of a file of `size` bytes. libsoup 3.2 answers a range that runs past the
// end of the file (which media players ask for) with an empty 206, so the server answers ranges itself,
// as HTTP wants: one range is clamped to the file, one that starts past the end is unsatisfiable, and
// anything else (several ranges, another unit, a malformed header) gets the whole file.
struct ByteRange {
  enum Kind { kWhole, kPart, kUnsatisfiable } kind = kWhole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

ByteRange requested_range(const char* header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  std::string_view spec = header != nullptr ? header : "";
  if (!spec.starts_with(kUnit)) return {};
  spec.remove_prefix(kUnit.size());
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  const std::string_view from = spec.substr(0, dash);
  const std::string_view to = spec.substr(dash + 1);
  if (from.empty()) {  // the last N bytes
    const auto count = parse_decimal(to);
    if (!count) return {};
    if (*count == 0 || size == 0) return {ByteRange::kUnsatisfiable};
    return {ByteRange::kPart, size - std::min(*count, size), size - 1};
  }
  const auto first = parse_decimal(from);
  const auto last = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : parse_decimal(to);
  if (!first || !last || *last < *first) return {};
  if (*first >= size) return {ByteRange::kUnsatisfiable};
  return {ByteRange::kPart, *first, std::min(*last, size - 1)};
}

void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  const auto* state = static_cast<const AssetServer::State*>(data);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");

  std::string_view method = soup_server_message_get_method(message);
  if (method != "GET" && method != "HEAD") {
    soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
    return;
  }
  std::string_view request_path = path != nullptr ? path : "";
  std::string prefix = "/" + state->token + "/";
  if (request_path.substr(0, prefix.size()) != prefix) {
    soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }
  // libsoup has already percent-decoded the path (and refused any that decodes to a ".." segment):
  // decoding again would turn a literal "%41" in a file name into "A", and a literal "%2E%2E" into
  // a ".." that climbs out of the scope.
  std::string file(request_path.substr(prefix.size()));
  if (file.empty() || file.front() != '/' || !in_scope(state->scope, file)) {
    soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
    return;
  }
  if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  GErrorSlot error;
  GMappedFile* mapped = g_mapped_file_new(file.c_str(), FALSE, error.out());
  if (mapped == nullptr) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  GBytesPtr bytes(g_mapped_file_get_bytes(mapped));
  g_mapped_file_unref(mapped);  // the bytes keep the mapping alive

  soup_message_headers_replace(headers, "Accept-Ranges", "bytes");
  const std::uint64_t size = g_bytes_get_size(bytes.get());
  SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(message);
  const ByteRange range = requested_range(soup_message_headers_get_one(request_headers, "Range"), size);
  // libsoup would cut a 200 answer to the ranges itself, with the faults above.
  soup_message_headers_remove(request_headers, "Range");
  if (range.kind == ByteRange::kUnsatisfiable) {
    soup_message_headers_replace(headers, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
    soup_server_message_set_status(message, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE, nullptr);
    return;
  }
  soup_message_headers_set_content_type(headers, mime_type_of(file).c_str(), nullptr);
  if (range.kind == ByteRange::kPart) {
    soup_server_message_set_status(message, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
    soup_message_headers_set_content_range(headers, static_cast<goffset>(range.first),
                                           static_cast<goffset>(range.last), static_cast<goffset>(size));
    bytes.reset(g_bytes_new_from_bytes(bytes.get(), range.first, range.last - range.first + 1));
  } else {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  }
  // libsoup refuses an empty block; an empty file is an empty body.
  if (g_bytes_get_size(bytes.get()) > 0) {
    soup_message_body_append_bytes(soup_server_message_get_response_body(message), bytes.get());
  }
}

}  // namespace

Result<std::unique_ptr<AssetServer>> AssetServer::start(std::vector<std::string> scope) {
  auto token = random_token();
  if (!token) return token.error();

  auto state = std::make_unique<State>();
  state->scope = std::move(scope);
  state->token = std::move(*token);
  state->context.reset(g_main_context_new());
  state->loop.reset(g_main_loop_new(state->context.get(), FALSE));

  std::promise<Result<std::uint16_t>> listening;
  auto listened = listening.get_future();
  State* raw = state.get();
  state->thread = std::thread([raw, &listening] {
    pthread_setname_np(pthread_self(), "ov-asset-server");
    g_main_context_push_thread_default(raw->context.get());
    {
      auto server = adopt(soup_server_new("server-header", "ostrel-vantyk", nullptr));
      soup_server_add_handler(server.get(), nullptr, serve, raw, nullptr);
      GErrorSlot error;
      if (!soup_server_listen_local(server.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
        listening.set_value(make_error(std::string("the asset protocol cannot listen: ") + error.message()));
      } else {
        GSList* uris = soup_server_get_uris(server.get());
        std::uint16_t port = uris != nullptr ? static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        listening.set_value(port);
        g_main_loop_run(raw->loop.get());
        soup_server_disconnect(server.get());
      }
    }
    g_main_context_pop_thread_default(raw->context.get());
  });

  auto port = listened.get();
  if (!port) {
    state->thread.join();
    return port.error();
  }
  state->port = *port;
  return std::unique_ptr<AssetServer>(new AssetServer(std::move(state)));
}

AssetServer::AssetServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

AssetServer::~AssetServer() {
  // Quit from inside the server's own loop: a quit sent before the loop has started would be lost.
  g_main_context_invoke(
      state_->context.get(),
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop.get());
  state_->thread.join();
}

std::uint16_t AssetServer::port() const { return state_->port; }
const std::string& AssetServer::token() const { return state_->token; }

std::string AssetServer::url_for(std::string_view absolute_path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/" + state_->token + "/" +
         encode_uri_component(absolute_path);
}

}  // namespace ov::shell
