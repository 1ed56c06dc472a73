// The page-side half of the bridge: the shell injects it at document start into the top frame as
// this function expression called with its configuration (see bridge.md). It is plain JavaScript
// of its own so that the front-end's tests run it as it is; the build embeds it in the executable.
(function (config) {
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

  // The events of an analysis can arrive while no page listens for them: the core names the results
  // page and may fail (or finish) before that page has loaded and registered its listeners, and the
  // page that asked for the analysis is still shown meanwhile. The last such event of each name is
  // kept for this window's session and handed to the first listener for it; a new analysis
  // ("processing-navigate") drops what was kept for the one before.
  const HELD_KEY = "ov.heldEvents";

  function isHeldKind(event) {
    return event.startsWith("processing-") && event !== "processing-navigate";
  }

  function heldEvents() {
    try {
      const held = JSON.parse(window.sessionStorage.getItem(HELD_KEY));
      return held !== null && typeof held === "object" ? held : {};
    } catch (_) {
      return {};
    }
  }

  function keepHeld(held) {
    try {
      window.sessionStorage.setItem(HELD_KEY, JSON.stringify(held));
    } catch (_) {
      // Without session storage nothing is kept: the event is lost as it would have been.
    }
  }

  function listen(event, handler) {
    const id = nextListener++;
    const name = String(event);
    listeners.set(id, { event: name, handler });
    const held = heldEvents();
    if (isHeldKind(name) && Object.prototype.hasOwnProperty.call(held, name)) {
      const payload = held[name];
      delete held[name];
      keepHeld(held);
      // After the caller has its id, as an event from the core would come.
      setTimeout(() => {
        if (!listeners.has(id)) return;
        try {
          handler({ event: name, payload });
        } catch (failure) {
          console.error(failure);
        }
      }, 0);
    }
    return id;
  }

  function unlisten(id) {
    listeners.delete(id);
  }

  function deliver(event, payload) {
    if (event === "processing-navigate") keepHeld({});
    let taken = false;
    for (const listener of Array.from(listeners.values())) {
      if (listener.event !== event) continue;
      taken = true;
      try {
        listener.handler({ event, payload });
      } catch (failure) {
        console.error(failure);
      }
    }
    if (!taken && isHeldKind(event)) {
      const held = heldEvents();
      held[event] = payload;
      keepHeld(held);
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
})
