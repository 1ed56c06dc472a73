// The record page's client of the "capture" scheme: short GET requests whose answers the native camera
// session gives (see docs/bridge.md). Every method resolves once the scheme has answered.
import { captureBase } from "../../bridge.js";

function address(query) {
  return `${captureBase().replace(/\/+$/, "")}/?${query}`;
}

function send(message) {
  return fetch(address(`message=${message}`));
}

// A header the scheme left out counts as 0, as does one that is not a number.
function dimension(headers, name) {
  return Number.parseInt(headers.get(name) ?? "", 10) || 0;
}

function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// The reason a camera session ended with, percent-encoded UTF-8 in the "Error" header ("" when none),
// and its kind from "Error-Code" ("other" when a reply names none).
function failure(headers) {
  const text = headers.get("Error");
  if (!text) return { error: "", code: "" };
  return { error: decoded(text), code: decoded(headers.get("Error-Code") ?? "other") };
}

export const captureClient = {
  // The oldest pending preview frame: {width, height, bytes, error, code}; an empty reply has no size
  // and no bytes, and error (with its code) is the session's failure when the reply reports one.
  async request() {
    const reply = await send("request");
    return {
      width: dimension(reply.headers, "Width"),
      height: dimension(reply.headers, "Height"),
      bytes: await reply.arrayBuffer(),
      ...failure(reply.headers),
    };
  },
  // The folder travels percent-encoded, so spaces, "+", "&" and "#" in it reach the core unchanged.
  // Resolves with {error, code}: the reason when the session could not be started.
  async init(outDir) {
    const reply = await fetch(address(`message=init&out_dir=${encodeURIComponent(outDir)}`));
    return failure(reply.headers);
  },
  record: () => send("record"),
  stop: () => send("stop"),
  flip: () => send("flip"),
  clean: () => send("clean"),
};
