// The only module that talks to the native shell. The shell injects `window.__OV__` before the page's
// scripts run; everything else in the front-end goes through the functions below.

function shell() {
  const ov = window.__OV__;
  if (!ov) throw new Error("The native bridge is not available");
  return ov;
}

// Calls a command by name. Resolves with its JSON answer; rejects with the shell's error text.
export function invoke(command, args = {}) {
  try {
    return Promise.resolve(shell().invoke(command, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

// Registers handler({event, payload}) for an event; returns the function that stops listening.
export function listen(event, handler) {
  const ov = shell();
  const id = ov.listen(event, handler);
  return () => ov.unlisten(id);
}

export function appVersion() {
  return invoke("plugin:app|version");
}

// Resolves with the chosen path (a list when options.multiple), or null when cancelled.
export function openDialog(options = {}) {
  return invoke("plugin:dialog|open", options);
}

export function saveDialog(options = {}) {
  return invoke("plugin:dialog|save", options);
}

export function videoDir() {
  return invoke("plugin:path|resolve_directory", { directory: "video" });
}

// The bytes left on the disk that holds the page's local storage.
export function storageRoom() {
  return invoke("plugin:storage|room");
}

export function pathSep() {
  return shell().pathSep;
}

export function platform() {
  return shell().platform;
}

export function captureBase() {
  return shell().captureBase;
}

// The asset-protocol address under which the web view can play a local file.
export function convertFileSrc(path) {
  return shell().convertFileSrc(path);
}

// The window's drag-and-drop events: handler({type, paths}). Returns the function that stops listening.
export function onDragDrop(handler) {
  return listen("ov://drag-drop", (event) => handler(event.payload));
}
