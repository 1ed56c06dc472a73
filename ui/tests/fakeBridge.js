import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// The shell's own page half of the bridge (the script it injects as window.__OV__), run here as it is.
const bridgeScript = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "../../src/shell/bridge_script.js"), "utf8");

// Runs the bridge script against a window of its own (a page load): `channel` stands for WebKit's
// "ov" message handler; session storage is the test window's, shared by every load as in one window.
// Returns that page's window.__OV__.
export function loadBridgeScript({ channel, platform = "linux", pathSep = "/" } = {}) {
  const page = { sessionStorage: window.sessionStorage, webkit: channel ? { messageHandlers: { ov: channel } } : undefined };
  const config = { assetBase: "http://127.0.0.1:9/token/", platform, pathSep, captureBase: "capture://localhost/" };
  new Function("window", `return (${bridgeScript}\n);`)(page)(config);
  return page.__OV__;
}

// The real bridge script over a stand-in for the native side: commands are answered by the handlers a
// test passes in, as JSON text the way the shell answers them, and events are delivered the way the
// shell delivers them (through __deliver).
export function installFakeBridge({ commands = {}, platform = "linux", pathSep = "/" } = {}) {
  const calls = [];
  const channel = {
    postMessage(message) {
      const { cmd, args } = JSON.parse(message);
      calls.push({ command: cmd, args });
      const handler = commands[cmd];
      if (!handler) return Promise.reject(JSON.stringify(`command ${cmd} not found`));
      return new Promise((resolve) => resolve(handler(args))).then(
        (answer) => JSON.stringify(answer ?? null),
        (failure) => Promise.reject(JSON.stringify(failure ?? null)),
      );
    },
  };
  const bridge = loadBridgeScript({ channel, platform, pathSep });

  // Counts the listeners each event has, which the script keeps to itself.
  const listenerEvents = new Map();
  window.__OV__ = {
    ...bridge,
    listen(event, handler) {
      const id = bridge.listen(event, handler);
      listenerEvents.set(id, String(event));
      return id;
    },
    unlisten(id) {
      listenerEvents.delete(id);
      bridge.unlisten(id);
    },
  };

  return {
    calls,
    emit(event, payload) {
      bridge.__deliver(event, payload);
    },
    listenerCount(event) {
      return [...listenerEvents.values()].filter((name) => name === event).length;
    },
  };
}
