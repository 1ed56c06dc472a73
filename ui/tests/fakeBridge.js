// A stand-in for the script the shell injects as window.__OV__, with the same members and answers
// shaped as the shell gives them. Commands are answered by the handlers a test passes in.
export function installFakeBridge({ commands = {}, platform = "linux", pathSep = "/" } = {}) {
  const listeners = new Map();
  let nextId = 1;
  const calls = [];

  window.__OV__ = {
    platform,
    pathSep,
    captureBase: "capture://localhost/",
    invoke(command, args = {}) {
      calls.push({ command, args });
      const handler = commands[command];
      if (!handler) return Promise.reject(`command ${command} not found`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    convertFileSrc(path) {
      return `http://127.0.0.1:9/token/${encodeURIComponent(path)}`;
    },
  };

  return {
    calls,
    emit(event, payload) {
      for (const entry of [...listeners.values()]) {
        if (entry.event === event) entry.handler({ event, payload });
      }
    },
    listenerCount(event) {
      return [...listeners.values()].filter((entry) => entry.event === event).length;
    },
  };
}
