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

export const captureClient = {
  // The oldest pending preview frame: {width, height, bytes}; an empty reply has no size and no bytes.
  async request() {
    const reply = await send("request");
    return {
      width: dimension(reply.headers, "Width"),
      height: dimension(reply.headers, "Height"),
      bytes: await reply.arrayBuffer(),
    };
  },
  // The folder travels percent-encoded, so spaces, "+", "&" and "#" in it reach the core unchanged.
  init(outDir) {
    return fetch(address(`message=init&out_dir=${encodeURIComponent(outDir)}`));
  },
  record: () => send("record"),
  stop: () => send("stop"),
  flip: () => send("flip"),
  clean: () => send("clean"),
};
