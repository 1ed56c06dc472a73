#include "lib.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "context_thread.h"
#include "generated_context.h"
#include "process.h"
#include "task_runtime.h"

#include "commands.h"
#include "extract.h"

namespace ov {

using shell::Json;

bool mount_holds(std::string_view mount, std::string_view path) {
  if (mount.empty() || !path.starts_with(mount)) return false;
  return mount.back() == '/' || path.size() == mount.size() || path[mount.size()] == '/';
}

std::uint64_t available_space_for(const std::vector<std::string>& mount_points, const std::string& path_text,
                                  const DiskSpaceReader& space_of) {
  std::vector<const std::string*> holding;
  for (const auto& mount : mount_points) {
    if (mount_holds(mount, path_text)) holding.push_back(&mount);
  }
  // The deepest mount holding the path is the disk it is on, wherever the list puts it.
  std::stable_sort(holding.begin(), holding.end(),
                   [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
  for (const std::string* mount : holding) {
    if (auto space = space_of(*mount)) return *space;
  }
  return 0;
}

std::string canonical_path_text(const std::string& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  if (error) return {};
  std::string text = canonical.string();
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) return {};
  return text;
}

namespace {

void reject_with(const shell::Invoke& invoke, const Error& error) { invoke.resolver.reject(Json(error.message)); }

void process_video(shell::Invoke invoke) {
  AppHandlePtr app = invoke.app;
  auto path = invoke.text_arg("path");
  if (!path) return reject_with(invoke, path.error());
  // Nobody listens to this event; a failure to send it does not hold the analysis back.
  if (auto sent = app->emit("loading-progress", "[1,1]"); !sent) {
    std::fprintf(stderr, "loading-progress: %s\n", sent.error().message.c_str());
  }
  try {
    spawn_processing_thread(std::move(app), std::move(*path));
  } catch (const std::system_error& e) {
    return invoke.resolver.reject(Json(std::string("cannot start the analysis: ") + e.what()));
  }
  invoke.resolver.resolve(nullptr);
}

void get_disk_space(const shell::Invoke& invoke) {
  auto path = invoke.text_arg("path");
  if (!path) return reject_with(invoke, path.error());
  invoke.resolver.resolve(available_space_for(shell::list_disk_mounts(), canonical_path_text(*path)));
}

void is_long_video_command(const shell::Invoke& invoke) {
  auto path = invoke.text_arg("path");
  if (!path) return reject_with(invoke, path.error());
  // Answered from the task runtime: without a duration in the header the check reads the file's
  // packets (seconds for a large raw H.264), and it waits its turn to open a capture (a camera that
  // fails to open takes half a second); the window must not stand still meanwhile.
  shell::async_runtime().spawn([path = std::move(*path), resolver = invoke.resolver] {
    auto is_long = is_long_video(path);
    resolver.resolve(is_long.has_value() && *is_long);
  });
}

void generate_pdf(shell::Invoke invoke) {
  shell::async_runtime().spawn([invoke = std::move(invoke)] {
    auto written = generate_pdf_task(invoke.app, invoke.args);
    if (written) {
      invoke.resolver.resolve(std::move(*written));
    } else {
      invoke.resolver.reject(Json(written.error().message));
    }
  });
}

}  // namespace

bool dispatch_command(shell::Invoke invoke) {
  // The length picks the candidates, then the bytes decide: names match exactly or not at all.
  const std::string& name = invoke.name;
  switch (name.size()) {
    case 12:
      if (name == "generate_pdf") {
        generate_pdf(std::move(invoke));
        return true;
      }
      return false;
    case 14:
      if (name == "get_disk_space") {
        get_disk_space(invoke);
        return true;
      }
      return false;
    case 13:
      if (name == "process_video") {
        process_video(std::move(invoke));
        return true;
      }
      if (name == "is_long_video") {
        is_long_video_command(invoke);
        return true;
      }
      return false;
    default:
      return false;
  }
}

shell::Builder make_app_builder() {
  // The handler owns the channel ends for as long as the scheme is registered, i.e. until the end.
  std::shared_ptr<CaptureChannels> channels = make_capture_channels();

  shell::Builder builder;
  builder.register_asynchronous_uri_scheme_protocol(
      "capture", [channels](const shell::RequestContext& context, shell::Request request, shell::Responder responder) {
        handle_capture_request(*channels, context, request, responder);
      });
  builder.plugin(shell::Plugin::Os)
      .plugin(shell::Plugin::FileSystem)
      .plugin(shell::Plugin::Dialog)
      .plugin(shell::Plugin::Process);
  builder.invoke_handler(dispatch_command);
  return builder;
}

void run_app_with(std::function<shell::Context()> make_context) {
  shell::Builder builder = make_app_builder();
  shell::Context context = shell::create_context_on_thread(std::move(make_context));
  auto app = builder.build(std::move(context));
  if (!app) {
    shell::panic("error while running the Ostrel Vantyk shell application: Error { message: " +
                 Json(app.error().message).dump() + " }");
  }
  (*app)->run();
}

void run_app() { run_app_with(generated_context); }

}  // namespace ov
