#include "shell.h"

#include <mutex>
#include <utility>

// The one-shot reply of a scheme request, apart from the web view so the capture scheme's tests can
// build without it.
namespace ov::shell {

struct Responder::State {
  std::mutex mutex;
  Sink sink;
  ~State() {
    if (sink) sink(Response{500, {}, {}});
  }
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Responder::respond(Response response) const {
  Sink sink;
  {
    std::lock_guard lock(state_->mutex);
    sink = std::exchange(state_->sink, nullptr);
  }
  if (sink) sink(std::move(response));
}

}  // namespace ov::shell
