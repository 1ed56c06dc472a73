#pragma once
// The asset protocol: a loopback HTTP server through which the page plays local video files.
// WebKit's media player reads only http(s), blob, data and file addresses, not a custom scheme, so
// local files are served over http on 127.0.0.1. Every path starts with a random secret token that
// only the page is told; a request without it is refused. Range requests are answered (206), which
// makes seeking work; files are memory-mapped, not read into memory.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace ov::shell {

class AssetServer {
 public:
  // Listens on 127.0.0.1 at a port the system picks, with a fresh token, on a thread of its own.
  // scope: glob patterns ("**" is every file) of the absolute paths that may be served.
  static Result<std::unique_ptr<AssetServer>> start(std::vector<std::string> scope);

  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;
  ~AssetServer();  // stops serving and joins the thread

  // Both fixed for the server's life; safe from any thread.
  std::uint16_t port() const;
  const std::string& token() const;
  // "http://127.0.0.1:<port>/<token>/" + the percent-encoded absolute path (what the page's
  // convertFileSrc builds).
  std::string url_for(std::string_view absolute_path) const;

  struct State;

 private:
  explicit AssetServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ov::shell
