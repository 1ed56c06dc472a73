#include "capture_scheme.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "extract.h"
#include "percent.h"

namespace ov {
namespace {

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// UTF-8 decoding as the URL standard does it: each maximal invalid subsequence becomes one U+FFFD.
std::string utf8_with_replacement(std::string_view bytes) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int needed = 0;
  int seen = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (byte <= 0x7F) {
        out += static_cast<char>(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
        code_point = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = byte & 0x07;
      } else {
        append_utf8(out, kReplacement);
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // The sequence broke off: replace it, and read this byte again as the start of the next one.
      code_point = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      append_utf8(out, kReplacement);
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++seen == needed) {
      append_utf8(out, code_point);
      code_point = 0;
      needed = seen = 0;
    }
  }
  if (needed != 0) append_utf8(out, kReplacement);
  return out;
}

std::string form_decode(std::string_view text) {
  // "+" first, so that an encoded "%2B" stays a plus sign.
  std::string spaced(text);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return utf8_with_replacement(shell::percent_decode(spaced));
}

// The query of an address: after the first "?", up to a "#".
std::string_view query_of(std::string_view uri) {
  const auto fragment = uri.find('#');
  if (fragment != std::string_view::npos) uri = uri.substr(0, fragment);
  const auto mark = uri.find('?');
  return mark == std::string_view::npos ? std::string_view() : uri.substr(mark + 1);
}

std::string value_of(const std::map<std::string, std::string>& query, const std::string& name) {
  auto found = query.find(name);
  return found == query.end() ? std::string() : found->second;
}

// Percent-encodes all but the characters encodeURIComponent leaves alone, so any reason fits in a
// header and the page reads it back with decodeURIComponent.
std::string percent_encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       std::string_view("-_.!~*'()").find(c) != std::string_view::npos;
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// The reason as the core words it, and beside it its kind, which the page words in its own language.
shell::Response error_reply(const std::string& reason, const std::string& code) {
  shell::Response reply = capture_empty_reply();
  reply.headers.emplace_back("Error", percent_encoded(reason));
  reply.headers.emplace_back("Error-Code", percent_encoded(code.empty() ? std::string(error_code::kOther) : code));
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
  const auto query = decode_query(query_of(uri));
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

std::map<std::string, std::string> decode_query(std::string_view query) {
  std::map<std::string, std::string> decoded;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    decoded[form_decode(name)] = form_decode(value);
  }
  return decoded;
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
