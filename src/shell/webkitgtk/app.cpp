// The shell over WebKitGTK 4.1 and GTK 3: the application and its window. Every GTK and WebKit call
// of the program is in this folder (the file dialogs in file_dialog.cpp), and all of them run on the
// GUI thread; other threads reach it only through dispatch().

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "asset_server.h"
#include "bridge.h"
#include "dispatch.h"
#include "exit_work.h"
#include "file_dialog.h"
#include "gobject.h"
#include "instance.h"
#include "paths.h"
#include "process.h"
#include "shell.h"
#include "shell_app_handle.h"

namespace ov::shell {

namespace {

// The embedded front-end is served under app://main/. Pages there are a secure context, so ES
// modules, pushState routing and media devices work as on a web origin.
constexpr const char* kPageScheme = "app";
constexpr const char* kPageBase = "app://main/";
// Set (to any non-empty text) by window tests only: the web view offers WebKit's mock camera.
constexpr const char* kMockCameraVariable = "OV_TEST_MOCK_CAMERA";
constexpr const char* kMessageChannel = "ov";
constexpr const char* kAutomationFlag = "--automation";
constexpr const char* kDragDropEvent = "ov://drag-drop";

bool has_flag(const char* flag) {
  const auto& args = process_args();
  return std::find(args.begin(), args.end(), flag) != args.end();
}

// Reply of a scheme request, built on the GUI thread. The body's bytes are handed over, not copied.
void finish_scheme_request(WebKitURISchemeRequest* request, Response response) {
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                             body));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto reply = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(reply.get(), response.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// A shared GObject whose last owner may be on any thread: the release always happens on the GUI thread.
template <typename T>
std::shared_ptr<T> gui_shared(T* object) {
  g_object_ref(object);
  return std::shared_ptr<T>(object, [](T* held) { dispatch([held] { g_object_unref(held); }); });
}

Request read_scheme_request(WebKitURISchemeRequest* request) {
  Request out;
  out.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method != nullptr ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) out.headers.emplace_back(name, value);
  }
  return out;
}

// A page's pending call. The reply object must be answered and released on the GUI thread, so the
// last owner, wherever it is dropped, sends the release there.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
};

std::shared_ptr<PendingReply> hold_reply(WebKitScriptMessageReply* reply, JSCContext* context) {
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
  return std::shared_ptr<PendingReply>(pending, [](PendingReply* p) { dispatch([p] { delete p; }); });
}

Resolver::Sink reply_sink(std::shared_ptr<PendingReply> pending) {
  return [pending = std::move(pending)](Outcome outcome) {
    dispatch([pending, outcome = std::move(outcome)] {
      // An answer can hold text that is not UTF-8 (a path the user chose on a disk whose names are in
      // another encoding). JSON cannot carry it, and an exception must not cross GTK's frames: the
      // call fails with a text instead.
      std::string text;
      bool ok = outcome.ok;
      try {
        text = outcome.value.dump();
      } catch (const Json::exception&) {
        ok = false;
        text = Json("the answer cannot be given to the page: it holds text that is not valid UTF-8").dump();
      }
      if (ok) {
        auto value = adopt(jsc_value_new_string(pending->context, text.c_str()));
        webkit_script_message_reply_return_value(pending->reply, value.get());
      } else {
        webkit_script_message_reply_return_error_message(pending->reply, text.c_str());
      }
    });
  };
}

class WebKitApp;

// Takes the end signals on the GUI thread's loop, by both roads a signal can come: GLib's handler for
// one that a thread with the signals unblocked receives (JavaScriptCore starts such a thread before
// main), and a signalfd for one that waits pending because every thread blocks it. The watches and
// the descriptor go with it.
class EndSignalWatch {
 public:
  EndSignalWatch() = default;
  EndSignalWatch(const EndSignalWatch&) = delete;
  EndSignalWatch& operator=(const EndSignalWatch&) = delete;
  ~EndSignalWatch() {
    for (const guint source : sources_) g_source_remove(source);
    if (fd_ >= 0) ::close(fd_);
  }

  // Calls `ended` on the GUI thread for every end signal; a burst may be reported once.
  Result<void> watch(void (*ended)(gpointer), gpointer data) {
    ended_ = ended;
    data_ = data;
    const sigset_t signals = end_signals();
    fd_ = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) return make_error(std::string("cannot take the end signals: ") + g_strerror(errno));
    sources_.push_back(g_unix_fd_add(fd_, G_IO_IN, on_pending, this));
    for (const int signal : kEndSignals) sources_.push_back(g_unix_signal_add(signal, on_handled, this));
    return {};
  }

 private:
  static gboolean on_pending(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<EndSignalWatch*>(data);
    bool taken = false;
    signalfd_siginfo info{};
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) taken = true;
    if (taken) self->ended_(self->data_);
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_handled(gpointer data) {
    auto* self = static_cast<EndSignalWatch*>(data);
    self->ended_(self->data_);
    return G_SOURCE_CONTINUE;
  }

  int fd_ = -1;
  std::vector<guint> sources_;
  void (*ended_)(gpointer) = nullptr;
  gpointer data_ = nullptr;
};

// The web views events go to. The application handle reaches them only through a weak reference, so a
// handle that outlives the app (in an analysis thread) delivers nothing rather than touching freed views.
struct WebViews {
  WebKitWebView* main = nullptr;  // owned by the window; cleared when it is destroyed
};

void deliver_event(WebKitWebView* view, const std::string& event, const std::string& payload_json) {
  if (view == nullptr) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "event", "s", event.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
  webkit_web_view_call_async_javascript_function(
      view, "if (window.__OV__) window.__OV__.__deliver(event, JSON.parse(payload));", -1,
      g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

// What a scheme registration keeps: the program's handler and the app that routes to it.
struct SchemeRoute {
  WebKitApp* app;
  UriSchemeHandler handler;
};

class WebKitApp final : public App {
 public:
  WebKitApp(Context context, std::vector<Plugin> plugins, bool automation)
      : context_(std::move(context)), plugins_(std::move(plugins)), automation_(automation) {}

  ~WebKitApp() override {
    signals_.clear();
    views_->main = nullptr;
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
  }

  Result<void> init(std::vector<std::pair<std::string, UriSchemeHandler>> schemes, InvokeHandler invoke_handler);

  int run_event_loop() override {
    if (handed_over_) {
      std::fprintf(stderr, "%s %s\n", context_.package.product_name.c_str(), handed_over_->message.c_str());
      return handed_over_->exit_code;
    }
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer self) -> gboolean {
          static_cast<WebKitApp*>(self)->set_up_windows();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    // The window is closed: a later start now waits for the folder instead of asking for the window.
    if (claim_) claim_->stop_listening();
    return 0;
  }

  AppHandlePtr handle() const override { return handle_; }
  const std::vector<Plugin>& plugins() const override { return plugins_; }
  std::vector<std::string> uri_schemes() const override {
    std::vector<std::string> names;
    for (const auto& route : scheme_routes_) names.push_back(route.first);
    return names;
  }
  std::string asset_base() const override { return asset_base_; }

 private:
  bool has_plugin(Plugin plugin) const { return std::find(plugins_.begin(), plugins_.end(), plugin) != plugins_.end(); }

  void set_up_windows();
  Result<void> create_window(const WindowConfig& config);
  void deliver(const std::string& event, const std::string& payload_json);
  void connect_drag_and_drop();

  // The stages of init, in order.
  void claim_data_folder();
  Result<void> create_web_context();
  Result<void> register_schemes(std::vector<std::pair<std::string, UriSchemeHandler>> schemes);
  Result<void> start_asset_server();
  Result<void> set_up_bridge(InvokeHandler invoke_handler);
  Result<void> end_on_signals();

  std::filesystem::path data_folder() const { return shell::data_folder(context_.package.identifier); }
  HolderState on_later_start();

  // The window's web view, null before the window exists and after it is destroyed.
  WebKitWebView* view() const { return views_->main; }

  void connect(gpointer instance, const char* signal, GCallback callback) {
    signals_.emplace_back(instance, g_signal_connect(instance, signal, callback, this));
  }

  // Signal handlers (GUI thread).
  static void on_end_signal(gpointer data);
  static void on_page_request(WebKitURISchemeRequest* request, gpointer data);
  static void on_custom_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);
  static WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);

  Context context_;
  std::vector<Plugin> plugins_;
  bool automation_;
  std::shared_ptr<ShellAppHandle> handle_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<AssetServer> asset_server_;
  std::string asset_base_;
  std::vector<std::pair<std::string, std::unique_ptr<SchemeRoute>>> scheme_routes_;
  GObjectPtr<WebKitWebContext> web_context_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<GtkWindow> window_;
  // The window's web view (owned by window_), shared weakly with the application handle.
  std::shared_ptr<WebViews> views_ = std::make_shared<WebViews>();
  std::vector<SignalConnection> signals_;
  EndSignalWatch end_signals_;
  std::unique_ptr<InstanceClaim> claim_;
  std::optional<HandedOver> handed_over_;  // another program holds the data folder: this start ends

  // One drag over the window: the paths its data offered, and whether it ended in a drop.
  GdkDragContext* drag_ = nullptr;
  std::vector<std::string> drag_paths_;
  bool drag_entered_ = false;
  bool drag_dropped_ = false;
  bool ending_ = false;  // a signal asked the program to end
};

Result<void> WebKitApp::init(std::vector<std::pair<std::string, UriSchemeHandler>> schemes,
                             InvokeHandler invoke_handler) {
  handle_ = std::make_shared<ShellAppHandle>(
      context_.package.version, has_plugin(Plugin::FileSystem),
      [views = std::weak_ptr<WebViews>(views_)](const std::string& event, const std::string& payload) {
        if (auto alive = views.lock()) deliver_event(alive->main, event, payload);
      });
  claim_data_folder();
  if (handed_over_) return {};
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return make_error(std::string("cannot open the display (DISPLAY=") + (display != nullptr ? display : "") + ")");
  }
  if (auto created = create_web_context(); !created) return created.error();
  if (auto registered = register_schemes(std::move(schemes)); !registered) return registered.error();
  if (auto started = start_asset_server(); !started) return started.error();
  if (auto bridged = set_up_bridge(std::move(invoke_handler)); !bridged) return bridged.error();
  return end_on_signals();
}

// One program per data folder (instance.h): a later start on the same folder brings this one's window to
// the front and ends. Where the folder cannot be claimed at all (it cannot be made or locked), the
// program runs as before and says so.
void WebKitApp::claim_data_folder() {
  // A program that is ending finishes its work within kFinishingTime; a later start waits that long.
  constexpr auto kPatience = std::chrono::duration_cast<std::chrono::milliseconds>(kFinishingTime) +
                             std::chrono::seconds(5);
  auto outcome = shell::claim_data_folder(data_folder(), [this] { return on_later_start(); }, kPatience);
  if (!outcome) {
    std::fprintf(stderr, "%s; a second start of the program is not kept from this data\n",
                 outcome.error().message.c_str());
  } else if (auto* handed_over = std::get_if<HandedOver>(&*outcome)) {
    handed_over_ = std::move(*handed_over);
  } else {
    claim_ = std::move(std::get<std::unique_ptr<InstanceClaim>>(*outcome));
  }
}

// A later start on the same data: the window comes to the front, unless it is not there yet or closed.
HolderState WebKitApp::on_later_start() {
  if (!window_) return ending_ ? HolderState::Ending : HolderState::Starting;
  if (view() == nullptr) return HolderState::Ending;
  gtk_window_present(window_.get());
  return HolderState::Shown;
}

// The web context, with the page's local storage in the data folder, open to WebDriver when the
// program was started for automation.
Result<void> WebKitApp::create_web_context() {
  const std::string data_dir = data_folder().string();
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), context_.package.identifier.c_str(), nullptr));
  auto data_manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                            "base-cache-directory", cache_dir.get(), nullptr));
  web_context_ = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                       data_manager.get(), nullptr)));
  if (!web_context_) return make_error("cannot create the web context");
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    connect(web_context_.get(), "automation-started", G_CALLBACK(on_automation_started));
  }
  return {};
}

// The page's own scheme, then the program's: each secure, the program's also open to CORS requests.
Result<void> WebKitApp::register_schemes(std::vector<std::pair<std::string, UriSchemeHandler>> schemes) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_.get());
  webkit_web_context_register_uri_scheme(web_context_.get(), kPageScheme, on_page_request, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  for (auto& [scheme, handler] : schemes) {
    if (scheme == kPageScheme || scheme == "http" || scheme == "https" || scheme == "file") {
      return make_error("the URI scheme " + scheme + " is reserved by the shell");
    }
    auto route = std::make_unique<SchemeRoute>(SchemeRoute{this, std::move(handler)});
    webkit_web_context_register_uri_scheme(web_context_.get(), scheme.c_str(), on_custom_request, route.get(), nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    scheme_routes_.emplace_back(scheme, std::move(route));
  }
  return {};
}

// The loopback server that plays the user's videos, when the configuration enables the asset protocol.
Result<void> WebKitApp::start_asset_server() {
  if (!context_.security.asset_protocol.enabled) return {};
  auto server = AssetServer::start(context_.security.asset_protocol.scope);
  if (!server) return server.error();
  asset_server_ = std::move(*server);
  asset_base_ = asset_server_->url_for("");
  return {};
}

// The bridge: its commands and plugins (initialised from the context in the order they were added),
// and its page half, injected into every page with the addresses it needs, over one message channel.
Result<void> WebKitApp::set_up_bridge(InvokeHandler invoke_handler) {
  bridge_ = std::make_unique<Bridge>(context_.access, handle_);
  bridge_->set_invoke_handler(std::move(invoke_handler));
  add_builtin_commands(*bridge_, context_.package, has_plugin(Plugin::Os));
  if (has_plugin(Plugin::Dialog)) {
    bridge_->add_plugin_command("dialog", "open", [this](const Json& args, const Resolver& resolver) {
      show_file_dialog(window_.get(), false, args, resolver, automation_);
    });
    bridge_->add_plugin_command("dialog", "save", [this](const Json& args, const Resolver& resolver) {
      show_file_dialog(window_.get(), true, args, resolver, automation_);
    });
  }

  content_ = adopt(webkit_user_content_manager_new());
  Json bridge_config = {{"assetBase", asset_base_}, {"pathSep", "/"}};
  if (has_plugin(Plugin::Os)) bridge_config["platform"] = "linux";
  for (const auto& route : scheme_routes_) {
    if (route.first == "capture") bridge_config["captureBase"] = "capture://localhost/";
  }
  std::string script = bridge_script(bridge_config);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), user_script);
  webkit_user_script_unref(user_script);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), kMessageChannel,
                                                                               nullptr)) {
    return make_error("cannot register the bridge's message channel");
  }
  connect(content_.get(), "script-message-with-reply-received::ov", G_CALLBACK(on_message));
  return {};
}

// Log-out and shutdown (SIGTERM), Ctrl+C in a terminal (SIGINT) and a terminal that went away
// (SIGHUP) end the program the way a close of the window does, so that the page's local storage is
// written, a recording is finished and no document with the user's reflections is left behind.
// None of that is done in a signal handler. The start routine has blocked them in the threads it
// starts and so in the web view's processes, which therefore outlive a signal to the whole process
// group until the program closes them in order.
Result<void> WebKitApp::end_on_signals() { return end_signals_.watch(on_end_signal, this); }

void WebKitApp::on_end_signal(gpointer data) {
  auto* app = static_cast<WebKitApp*>(data);
  if (app->ending_) return;
  app->ending_ = true;
  if (!app->window_) {
    gtk_main_quit();  // still starting: no window yet
  } else if (app->view() != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(app->window_.get()));  // its "destroy" ends the loop
  }  // else the window is already gone and the loop ending
}

void WebKitApp::set_up_windows() {
  for (const auto& config : context_.windows) {
    if (window_) break;  // the shell hosts one window
    auto created = create_window(config);
    if (!created) abort_with_panic("Failed to setup app: " + created.error().message);
  }
}

Result<void> WebKitApp::create_window(const WindowConfig& config) {
  if (!config.url.empty() && config.url.find("://") != std::string::npos) {
    return make_error("window " + config.label + ": only pages of the embedded front-end can be shown");
  }
  auto settings = adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), config.devtools);
  // The record page checks for a camera through the browser's media devices.
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);
  // Test runs on machines without a camera let WebKit offer its own generated one, so that the record
  // page's check passes; a user's run never sees it (docs/bridge.md, test seams).
  const char* mock_camera = g_getenv(kMockCameraVariable);
  if (mock_camera != nullptr && *mock_camera != '\0') {
    webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);
  }
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_.get(),
                                            "user-content-manager", content_.get(), "settings", settings.get(),
                                            "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  if (view == nullptr) return make_error("cannot create the web view of window " + config.label);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window_ = retain(GTK_WINDOW(window));
  views_->main = WEBKIT_WEB_VIEW(view);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), config.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window), config.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window), config.always_on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window), config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), config.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window), config.focus);
  if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (config.visible_on_all_workspaces) gtk_window_stick(GTK_WINDOW(window));
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (config.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));

  const Icon& icon = context_.default_window_icon;
  if (icon.width > 0 && icon.height > 0 &&
      icon.rgba.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
    GBytesPtr pixels(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4));
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
  }

  gtk_container_add(GTK_CONTAINER(window), view);
  connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
            auto* app = static_cast<WebKitApp*>(self);
            app->views_->main = nullptr;
            gtk_main_quit();
          }));
  // Closing the page (as WebDriver does) closes the window, and with it the application.
  connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
            auto* app = static_cast<WebKitApp*>(self);
            if (app->window_) gtk_window_close(app->window_.get());
          }));
  connect(view, "decide-policy", G_CALLBACK(on_decide_policy));
  connect(view, "permission-request", G_CALLBACK(on_permission_request));
  // A crashed page would leave a blank window for good; the page is loaded again instead (its settings
  // and library live in local storage; an analysis's events that nobody took are handed on).
  connect(view, "web-process-terminated",
          G_CALLBACK(+[](WebKitWebView* crashed, WebKitWebProcessTerminationReason reason, gpointer) {
            if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
            std::fprintf(stderr, "the page's web process %s; loading the page again\n",
                         reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ran out of memory");
            webkit_web_view_reload(crashed);
          }));
  if (config.file_drop_enabled) connect_drag_and_drop();

  std::string page = config.url.empty() || config.url == "index.html" ? "" : config.url;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), (std::string(kPageBase) + page).c_str());
  if (config.visible) gtk_widget_show_all(window);
  if (config.focus) gtk_widget_grab_focus(view);
  return {};
}

void WebKitApp::deliver(const std::string& event, const std::string& payload_json) {
  deliver_event(views_->main, event, payload_json);
}

void WebKitApp::on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<WebKitApp*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = lookup_asset(app->context_.assets, path != nullptr ? path : "");
  if (!asset) {
    finish_scheme_request(request, Response{404, {{"Content-Type", "text/plain"}}, {}});
    return;
  }
  Response response{200, {{"Content-Type", asset->mime_type}}, std::move(asset->bytes)};
  if (app->context_.security.csp) response.headers.emplace_back("Content-Security-Policy", *app->context_.security.csp);
  finish_scheme_request(request, std::move(response));
}

void WebKitApp::on_custom_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* route = static_cast<SchemeRoute*>(data);
  Responder responder([held = gui_shared(request)](Response response) {
    dispatch([held, response = std::move(response)]() mutable { finish_scheme_request(held.get(), std::move(response)); });
  });
  route->handler(RequestContext{route->app->handle_, "main"}, read_scheme_request(request), std::move(responder));
}

gboolean WebKitApp::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* app = static_cast<WebKitApp*>(data);
  Resolver resolver(reply_sink(hold_reply(reply, jsc_value_get_context(value))));
  // Only the embedded front-end may call into the core.
  const char* uri = app->view() != nullptr ? webkit_web_view_get_uri(app->view()) : nullptr;
  if (uri == nullptr || !g_str_has_prefix(uri, kPageBase)) {
    resolver.reject(Json("calls are accepted only from the application's own pages"));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    resolver.reject(Json("the bridge message is not text"));
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  auto call = parse_bridge_message(text.get());
  if (!call) {
    resolver.reject(Json(call.error().message));
    return TRUE;
  }
  app->bridge_->call("main", std::move(*call), resolver);
  return TRUE;
}

gboolean WebKitApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The window shows the application's own pages and nothing else (a dropped file, a link, a new window).
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !g_str_has_prefix(uri, kPageBase)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean WebKitApp::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  // The record page asks for a camera stream only to see whether one is there. The user chose to film
  // by opening that page, so the application's own pages get the camera without a question; any other
  // page, and every other kind of permission, is refused.
  const char* uri = webkit_web_view_get_uri(view);
  bool own_page = uri != nullptr && g_str_has_prefix(uri, kPageBase);
  bool camera_only = WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
                     webkit_user_media_permission_is_for_video_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)) &&
                     !webkit_user_media_permission_is_for_audio_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
  if (own_page && (camera_only || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request))) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void WebKitApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<WebKitApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context_.package.package_name.c_str());
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  app->connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view));
}

WebKitWebView* WebKitApp::on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* app = static_cast<WebKitApp*>(data);
  if (!app->window_) app->set_up_windows();
  return app->view();
}

void WebKitApp::connect_drag_and_drop() {
  connect(view(), "drag-data-received", G_CALLBACK(on_drag_data_received));
  connect(view(), "drag-motion", G_CALLBACK(on_drag_motion));
  connect(view(), "drag-leave", G_CALLBACK(on_drag_leave));
  connect(view(), "drag-drop", G_CALLBACK(on_drag_drop));
}

// WebKit asks for the dragged data on the first motion; the page's own drop event carries no paths,
// so the paths are taken here and sent as events of their own.
void WebKitApp::on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                      gpointer self) {
  auto* app = static_cast<WebKitApp*>(self);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  app->drag_paths_.clear();
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    // A file name may hold bytes that are not UTF-8; such a path cannot travel as JSON text to the
    // page (nor back to a command), so it is left out rather than taking the event down.
    if (path && g_utf8_validate(path.get(), -1, nullptr)) app->drag_paths_.emplace_back(path.get());
  }
  g_strfreev(uris);
  if (!app->drag_entered_) {
    app->drag_entered_ = true;
    app->deliver(kDragDropEvent, Json{{"type", "enter"}, {"paths", app->drag_paths_}}.dump());
  }
}

gboolean WebKitApp::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self) {
  auto* app = static_cast<WebKitApp*>(self);
  if (app->drag_ != context) {  // a new drag
    app->drag_ = context;
    app->drag_paths_.clear();
    app->drag_entered_ = false;
    app->drag_dropped_ = false;
  }
  if (app->drag_entered_) app->deliver(kDragDropEvent, Json{{"type", "over"}, {"paths", Json::array()}}.dump());
  return FALSE;  // WebKit's own handler runs on
}

void WebKitApp::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  // GTK sends "drag-leave" right before "drag-drop": decide once the drop had its chance.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* app = static_cast<WebKitApp*>(data);
        if (!app->drag_dropped_ && app->drag_ != nullptr) {
          app->deliver(kDragDropEvent, Json{{"type", "leave"}, {"paths", Json::array()}}.dump());
        }
        app->drag_ = nullptr;
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean WebKitApp::on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self) {
  auto* app = static_cast<WebKitApp*>(self);
  app->drag_dropped_ = true;
  app->deliver(kDragDropEvent, Json{{"type", "drop"}, {"paths", app->drag_paths_}}.dump());
  return FALSE;  // WebKit's own handler runs on
}

}  // namespace

Result<std::unique_ptr<App>> Builder::build(Context context) {
  auto app = std::make_unique<WebKitApp>(std::move(context), plugins_, has_flag(kAutomationFlag));
  auto ready = app->init(std::move(schemes_), std::move(invoke_handler_));
  if (!ready) return ready.error();
  return std::unique_ptr<App>(std::move(app));
}

}  // namespace ov::shell
