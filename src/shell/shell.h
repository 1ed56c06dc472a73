#pragma once
// The desktop web-view shell: one window hosting the web view, the embedded front-end served from
// memory, custom URI schemes, the command bridge, events to the page, the asset protocol, dialogs and
// the task runtime. This is the whole interface the program uses; the WebKitGTK code lives behind it
// in webkitgtk/.
//
// Threads: build() and run() belong to the main thread, which becomes the GUI thread. Scheme
// handlers and the invoke handler are called on the GUI thread. Responder, Resolver and the
// application handle may be used from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_handle.h"
#include "context.h"
#include "invoke.h"
#include "result.h"

namespace ov::shell {

using Header = std::pair<std::string, std::string>;

struct Request {
  std::string uri;  // the whole address, query included
  std::string method;
  std::vector<Header> headers;
};

struct Response {
  std::uint16_t status = 200;
  std::vector<Header> headers;  // sent in this order
  std::vector<std::uint8_t> body;
};

// Answers one scheme request. The first respond() counts; a responder dropped without answering
// answers 500 so the page's request never hangs. Safe from any thread.
class Responder {
 public:
  using Sink = std::function<void(Response)>;
  explicit Responder(Sink sink);
  void respond(Response response) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct RequestContext {
  AppHandlePtr app;
  std::string window;  // label of the window whose page made the request
};

using UriSchemeHandler = std::function<void(const RequestContext&, Request, Responder)>;

// The shell's plugins, added by the program; each makes a service available.
enum class Plugin {
  Os,          // the platform name for the page
  FileSystem,  // file reading for the core (AppHandle::read_file)
  Dialog,      // file and folder dialogs for the page
  Process,     // programs shipped beside the executable, run as child processes
};
std::string_view plugin_name(Plugin plugin);

class App;

class Builder {
 public:
  Builder() = default;  // the shell's defaults: no schemes, no plugins, no invoke handler

  Builder& register_asynchronous_uri_scheme_protocol(std::string scheme, UriSchemeHandler handler);
  Builder& plugin(Plugin plugin);
  Builder& invoke_handler(InvokeHandler handler);

  // Creates the runtime (GTK, the web context, the asset protocol, the bridge) and initialises the
  // plugins from the context. Fails when there is no display or a part cannot be set up.
  Result<std::unique_ptr<App>> build(Context context);

 private:
  std::vector<std::pair<std::string, UriSchemeHandler>> schemes_;
  std::vector<Plugin> plugins_;
  InvokeHandler invoke_handler_;
};

class App {
 public:
  virtual ~App() = default;

  // Runs the event loop on the calling (main) thread. At its start the window "main" is created from
  // the configuration. When the window closes (or SIGTERM, SIGINT or SIGHUP close it) the loop ends,
  // the handle's exit work is finished for at most ten seconds, and the process ends with exit code 0,
  // whatever other threads are still doing.
  [[noreturn]] void run();

  // Safe from any thread.
  virtual AppHandlePtr handle() const = 0;
  virtual const std::vector<Plugin>& plugins() const = 0;
  virtual std::vector<std::string> uri_schemes() const = 0;
  // The asset protocol's base address, "http://127.0.0.1:<port>/<token>/".
  virtual std::string asset_base() const = 0;

 protected:
  // Runs the loop until the application exits and gives its exit code.
  virtual int run_event_loop() = 0;
};

// Event names may hold letters, digits and "-", "/", ":", "_".
bool is_valid_event_name(std::string_view event);

}  // namespace ov::shell
