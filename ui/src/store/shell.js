// The shell's dialogs, folders and platform facts as the pages use them.
import * as bridge from "../bridge.js";

// The options are frozen so that nothing changes them between the call and the shell reading them.
export function openDialog(options) {
  return bridge.openDialog(Object.freeze(options));
}

export function saveDialog(options) {
  return bridge.saveDialog(options);
}

export function videoDirectory() {
  return bridge.videoDir();
}

export function pathSeparator() {
  return bridge.pathSep();
}

export function osPlatform() {
  return bridge.platform();
}

export function isMobile() {
  const name = osPlatform();
  return name === "android" || name === "ios";
}
