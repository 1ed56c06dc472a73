#pragma once
// The "capture" scheme: the record page's only link to a camera session. Preview frames go out,
// camera commands come in.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "capture_frame.h"
#include "channel.h"
#include "shell.h"

namespace ov {

// The ends of the current camera session's queues that the scheme uses, each behind its own lock,
// always taken frame slot first. At start-up both are disconnected: the frame queue has no sender and
// the command queue no receiver, until "init" replaces them with a session's ends.
struct CaptureChannels {
  std::mutex frame_mutex;
  Receiver<CaptureFrame> frames;
  std::mutex command_mutex;
  Sender<std::string> commands;
};

// Creates the start-up CaptureChannels: both queues made, the far end of each dropped at once.
std::unique_ptr<CaptureChannels> make_capture_channels();

// The reply every "capture" request gets when no frame goes with it: status 200, the two CORS headers.
shell::Response capture_empty_reply();

// Answers one request to the scheme: "request" gives the oldest pending preview frame, "init" starts
// a new camera session, any other message is a command for the current session. Safe from any thread;
// the reply goes to the responder after both locks are released.
void handle_capture_request(CaptureChannels& channels, const shell::RequestContext& context,
                            const shell::Request& request, const shell::Responder& responder);

}  // namespace ov
