// The page-side half of the bridge, injected at document start into the top frame.

#include "bridge.h"

namespace ov::shell {

namespace {

constexpr const char* kBridgeScript = R"js((function (config) {
  "use strict";
  if (window.__OV__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ov;
  const listeners = new Map();
  let nextListener = 1;

  // Native rejections carry the error value as JSON text; WebKit may wrap the text in an Error.
  function errorValue(failure) {
    const text = failure !== null && typeof failure === "object" && "message" in failure ? failure.message : failure;
    if (typeof text !== "string") return text;
    try {
      return JSON.parse(text);
    } catch (_) {
      return text;
    }
  }

  function invoke(command, args = {}) {
    if (!channel) return Promise.reject("the native bridge is not available");
    let message;
    try {
      message = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (failure) {
      return Promise.reject(String(failure));
    }
    return channel.postMessage(message).then(
      (text) => (typeof text === "string" ? JSON.parse(text) : null),
      (failure) => {
        throw errorValue(failure);
      },
    );
  }

  function listen(event, handler) {
    const id = nextListener++;
    listeners.set(id, { event: String(event), handler });
    return id;
  }

  function unlisten(id) {
    listeners.delete(id);
  }

  function deliver(event, payload) {
    for (const listener of Array.from(listeners.values())) {
      if (listener.event !== event) continue;
      try {
        listener.handler({ event, payload });
      } catch (failure) {
        console.error(failure);
      }
    }
  }

  function convertFileSrc(path) {
    return config.assetBase + encodeURIComponent(String(path));
  }

  Object.defineProperty(window, "__OV__", {
    value: Object.freeze({
      invoke,
      listen,
      unlisten,
      convertFileSrc,
      platform: config.platform,
      pathSep: config.pathSep,
      captureBase: config.captureBase,
      __deliver: deliver,
    }),
    writable: false,
    configurable: false,
  });
}))js";

}  // namespace

std::string bridge_script(const Json& config) { return std::string(kBridgeScript) + "(" + config.dump() + ");"; }

}  // namespace ov::shell
