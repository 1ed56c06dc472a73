import { vi } from "vitest";

// The capture scheme as the page meets it: every GET is logged; "request" answers the next queued
// frame, or the empty reply once the queue is drained; other messages answer what replies holds for
// them, or the empty reply.
export function installCaptureScheme() {
  const sent = [];
  const frames = [];
  const replies = {};
  const empty = { headers: {}, size: 0 };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url) => {
      sent.push(url);
      const message = new URL(url).searchParams.get("message");
      const reply = message === "request" ? (frames.shift() ?? empty) : (replies[message] ?? empty);
      return {
        headers: new Headers(reply.headers),
        arrayBuffer: async () => new ArrayBuffer(reply.size),
      };
    }),
  );
  const messages = () => sent.map((url) => new URL(url).searchParams.get("message"));
  return {
    sent,
    frames,
    replies,
    messages,
    commands: () => messages().filter((message) => message !== "request"),
  };
}

// jsdom has no 2D canvas: the context records what is drawn.
export function installCanvas() {
  const drawn = [];
  vi.stubGlobal(
    "ImageData",
    class {
      constructor(data, width, height) {
        Object.assign(this, { data, width, height });
      }
    },
  );
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
    return { putImageData: (image, x, y) => drawn.push({ canvas: this, width: image.width, height: image.height, x, y }) };
  });
  return drawn;
}

export const rgbaFrame = (width, height, headers = { Width: String(width), Height: String(height) }) => ({
  headers,
  size: width * height * 4,
});
