#include "capture_scheme.h"

#include <map>
#include <optional>
#include <utility>

#include "extract.h"
#include "url_encoding.h"

namespace ov {
namespace {

std::string value_of(const std::map<std::string, std::string>& query, const std::string& name) {
  auto found = query.find(name);
  return found == query.end() ? std::string() : found->second;
}

// The reason as the core words it, and beside it its kind, which the page words in its own language;
// both percent-encoded, so any text fits in a header and the page reads it with decodeURIComponent.
shell::Response error_reply(const std::string& reason, const std::string& code) {
  shell::Response reply = capture_empty_reply();
  reply.headers.emplace_back("Error", shell::encode_uri_component(reason));
  reply.headers.emplace_back("Error-Code", shell::encode_uri_component(code.empty() ? std::string(error_code::kOther) : code));
  return reply;
}

shell::Response frame_reply(CaptureFrame frame) {
  if (!frame.error.empty()) return error_reply(frame.error, frame.error_code);
  shell::Response reply = capture_empty_reply();
  reply.headers.emplace_back("Width", std::to_string(frame.width));
  reply.headers.emplace_back("Height", std::to_string(frame.height));
  reply.body = std::move(frame.data);  // the frame's bytes themselves, not a copy
  return reply;
}

// Steps under both locks: decode, act, build the reply.
shell::Response capture_reply(CaptureChannels& channels, const shell::RequestContext& context, const std::string& uri) {
  const auto query = shell::decode_query(shell::query_of(uri));
  const std::string message = value_of(query, "message");
  if (message == "request") {
    std::optional<CaptureFrame> frame;
    if (channels.frames.try_recv(frame) == RecvStatus::Value) return frame_reply(std::move(*frame));
    return capture_empty_reply();
  }
  if (message == "init") {
    auto started = start_camera_capture(context.app, value_of(query, "out_dir"));
    if (!started) return error_reply(started.error().message, started.error().code);
    channels.frames = std::move(started->frames);
    channels.commands = std::move(started->commands);
    return capture_empty_reply();
  }
  // A command that no session receives is dropped.
  std::string command = message;
  (void)channels.commands.send(command);
  return capture_empty_reply();
}

}  // namespace

std::unique_ptr<CaptureChannels> make_capture_channels() {
  auto channels = std::make_unique<CaptureChannels>();
  {
    auto [frame_sender, frame_receiver] = channel<CaptureFrame>();
    channels->frames = std::move(frame_receiver);
  }  // the frame sender is dropped here
  {
    auto [command_sender, command_receiver] = channel<std::string>();
    channels->commands = std::move(command_sender);
  }  // the command receiver is dropped here
  return channels;
}

shell::Response capture_empty_reply() {
  return shell::Response{200, {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Expose-Headers", "*"}}, {}};
}

void handle_capture_request(CaptureChannels& channels, const shell::RequestContext& context,
                            const shell::Request& request, const shell::Responder& responder) {
  shell::Response reply;
  {
    // Frame slot first, always: two requests never wait on each other's second lock.
    std::lock_guard frame_lock(channels.frame_mutex);
    std::lock_guard command_lock(channels.command_mutex);
    reply = capture_reply(channels, context, request.uri);
  }  // the command slot is unlocked first, then the frame slot
  responder.respond(std::move(reply));
}

}  // namespace ov
