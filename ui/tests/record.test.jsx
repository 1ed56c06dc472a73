import { fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal, Show } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { analysisOrigin, markAnalysisOrigin } from "../src/analysisOrigin.js";
import { I18nProvider } from "../src/i18n/index.jsx";
import CameraView from "../src/pages/record/CameraView.jsx";
import { checkCamera } from "../src/pages/record/checkCamera.js";
import RecordTimer from "../src/pages/record/RecordTimer.jsx";
import { installFakeBridge } from "./fakeBridge.js";
import { installCanvas, installCaptureScheme, rgbaFrame } from "./fakeCapture.js";

const VIDEOS = "/home/ada/Videos";

// The view can be removed again, as leaving the page does.
function renderCameraView(language = "nl") {
  const [shown, setShown] = createSignal(true);
  render(() => (
    <I18nProvider fallbackLang={language}>
      <Show when={shown()}>
        <CameraView />
      </Show>
    </I18nProvider>
  ));
  return { leave: () => setShown(false) };
}

const recordButton = () => screen.getByTestId("record-button");

describe("checkCamera", () => {
  const stopped = [];
  const grantingStream = () => ({
    getVideoTracks: () => [1, 2].map((id) => ({ stop: () => stopped.push(id) })),
  });

  beforeEach(() => {
    stopped.length = 0;
  });

  it.each([
    ["a refused permission", () => Promise.reject(new DOMException("denied", "NotAllowedError")), 8, "permission"],
    ["no camera at all", () => Promise.reject(new DOMException("none", "NotFoundError")), 8, "missing"],
    ["a camera in use elsewhere", () => Promise.reject(new DOMException("busy", "NotReadableError")), 8, "missing"],
    ["a failure without a name", () => Promise.reject(new Error("broken")), 8, "missing"],
    ["a single processor", () => Promise.resolve(grantingStream()), 1, "hardware"],
  ])("answers %s with the reason %j", async (_, getUserMedia, processors, reason) => {
    vi.stubGlobal("navigator", { mediaDevices: { getUserMedia }, hardwareConcurrency: processors });
    expect(await checkCamera()).toEqual({ status: false, reason });
  });

  it("asks for video alone, stops the probe's tracks at once and allows two processors", async () => {
    const getUserMedia = vi.fn(async () => grantingStream());
    vi.stubGlobal("navigator", { mediaDevices: { getUserMedia }, hardwareConcurrency: 2 });
    expect(await checkCamera()).toEqual({ status: true, reason: "" });
    expect(getUserMedia).toHaveBeenCalledWith({ video: true });
    expect(stopped).toEqual([1, 2]);
  });

  it("answers missing when the web view has no media devices", async () => {
    vi.stubGlobal("navigator", { hardwareConcurrency: 8 });
    expect(await checkCamera()).toEqual({ status: false, reason: "missing" });
  });
});

describe("CameraView", () => {
  let scheme;
  let drawn;

  beforeEach(() => {
    vi.useFakeTimers();
    installFakeBridge({ commands: { "plugin:path|resolve_directory": () => VIDEOS } });
    scheme = installCaptureScheme();
    drawn = installCanvas();
  });

  afterEach(() => {
    vi.useRealTimers();
  });

  // Enough polling ticks for every queued frame to be asked for and drawn.
  const poll = (ticks = 3) => vi.advanceTimersByTimeAsync((1000 / 30) * ticks + 1);

  it("polls every 1000/30 ms and sends init with the video folder after one second", async () => {
    renderCameraView();
    await vi.advanceTimersByTimeAsync(999);
    // Timer delays are whole milliseconds: a tick every 33 ms.
    expect(scheme.messages()).toEqual(Array(30).fill("request"));
    await vi.advanceTimersByTimeAsync(2);
    expect(scheme.commands()).toEqual(["init"]);
    expect(scheme.sent.at(-1)).toBe(`capture://localhost/?message=init&out_dir=${encodeURIComponent(VIDEOS)}`);
  });

  it("sends a chosen folder with a space, plus, ampersand and hash unchanged", async () => {
    const folder = "/home/ada/My Talks+Q&A #2/tést";
    localStorage.setItem("app.options.out_dir", folder);
    renderCameraView();
    await vi.advanceTimersByTimeAsync(1001);
    const init = scheme.sent.find((url) => url.includes("message=init"));
    const query = init.slice(init.indexOf("?") + 1);
    expect(query).toBe("message=init&out_dir=%2Fhome%2Fada%2FMy%20Talks%2BQ%26A%20%232%2Ft%C3%A9st");
    // Decoded as a form, as the core decodes it, the folder comes back unchanged.
    expect(new URLSearchParams(query).get("out_dir")).toBe(folder);
  });

  it.each([
    ["a Width without a Height", 0, rgbaFrame(640, 480, { Width: "640" })],
    ["a Height without a Width", 0, rgbaFrame(640, 480, { Height: "480" })],
    ["a body one pixel short", 0, { headers: { Width: "640", Height: "480" }, size: 640 * 480 * 4 - 4 }],
    ["sizes that are not numbers", 0, { headers: { Width: "wide", Height: "tall" }, size: 0 }],
    ["the empty reply", 0, { headers: {}, size: 0 }],
    ["a whole 640 x 480 frame", 1, rgbaFrame(640, 480)],
  ])("draws %s %i time(s)", async (_, times, frame) => {
    scheme.frames.push(frame);
    renderCameraView();
    await poll();
    expect(drawn.length).toBe(times);
    // Only a drawn frame makes the view ready: the spinner goes, the record button wakes up.
    expect(screen.queryByTestId("camera-spinner") === null).toBe(times === 1);
    expect(recordButton().disabled).toBe(times === 0);
  });

  it("draws a 1280 x 720 frame unscaled from the top-left corner of the 640 x 480 canvas", async () => {
    scheme.frames.push(rgbaFrame(1280, 720));
    renderCameraView();
    await poll();
    const canvas = screen.getByTestId("camera-canvas");
    expect([canvas.width, canvas.height]).toEqual([640, 480]);
    expect(drawn).toEqual([{ canvas, width: 1280, height: 720, x: 0, y: 0 }]);
  });

  it("starts once on two quick clicks, stops after 3000 ms and then waits", async () => {
    scheme.frames.push(rgbaFrame(640, 480));
    renderCameraView();
    await vi.advanceTimersByTimeAsync(1001);
    markAnalysisOrigin("upload");
    fireEvent.click(recordButton());
    fireEvent.click(recordButton());
    await vi.advanceTimersByTimeAsync(10);
    expect(scheme.commands()).toEqual(["init", "record"]);
    expect(analysisOrigin()).toBe("upload");
    expect(screen.getByTestId("camera-canvas").className).toContain("border-red");

    await vi.advanceTimersByTimeAsync(2900);
    fireEvent.click(recordButton());
    await vi.advanceTimersByTimeAsync(10);
    expect(scheme.commands()).toEqual(["init", "record"]);

    await vi.advanceTimersByTimeAsync(100);
    fireEvent.click(recordButton());
    await vi.advanceTimersByTimeAsync(10);
    expect(scheme.commands()).toEqual(["init", "record", "stop"]);
    // The results page that "stop" brings tells a failure as the recording's.
    expect(analysisOrigin()).toBe("recording");
    expect(recordButton().textContent).toBe("Even geduld...");
    // The wait spinner takes no more clicks; polling goes on until the core's navigation.
    fireEvent.click(recordButton());
    const before = scheme.sent.length;
    await poll();
    expect(scheme.commands()).toEqual(["init", "record", "stop"]);
    expect(scheme.sent.length).toBeGreaterThan(before);
  });

  it("leaving after 500 ms sends clean, never init, and stops polling once clean is answered", async () => {
    const view = renderCameraView();
    await vi.advanceTimersByTimeAsync(500);
    view.leave();
    await vi.advanceTimersByTimeAsync(5000);
    expect(scheme.commands()).toEqual(["clean"]);
    const requests = scheme.sent.length;
    await vi.advanceTimersByTimeAsync(1000);
    expect(scheme.sent.length).toBe(requests);
  });

  it("leaving while the video folder is still being resolved sends clean and no init", async () => {
    let answer;
    installFakeBridge({ commands: { "plugin:path|resolve_directory": () => new Promise((r) => (answer = r)) } });
    const view = renderCameraView();
    await vi.advanceTimersByTimeAsync(1001);
    view.leave();
    answer(VIDEOS);
    await vi.advanceTimersByTimeAsync(100);
    expect(scheme.commands()).toEqual(["clean"]);
  });

  it("leaving while recording sends clean after record", async () => {
    scheme.frames.push(rgbaFrame(640, 480));
    const view = renderCameraView();
    await vi.advanceTimersByTimeAsync(1001);
    fireEvent.click(recordButton());
    await vi.advanceTimersByTimeAsync(10);
    view.leave();
    await vi.advanceTimersByTimeAsync(10);
    expect(scheme.commands()).toEqual(["init", "record", "clean"]);
  });

  // The core words the reason in English ("Error") and names its kind ("Error-Code"); the page says it
  // in its own language and keeps the core's words folded away. Before "record" nothing was recorded:
  // the title is the camera check's ("Niet beschikbaar" / "Disabled feature"); after it, and still after
  // "stop", the recording failed.
  const TITLE = {
    unavailable: { nl: "Niet beschikbaar", en: "Disabled feature" },
    failed: { nl: "Opnemen is mislukt", en: "Recording failed" },
  };
  const reasonCases = [
    ["init", [], "camera_unavailable", "nl", "unavailable", "De camera kon niet worden geopend. Er is geen camera aangesloten, of een ander programma gebruikt hem."],
    ["init", [], "camera_unavailable", "en", "unavailable", "The camera could not be opened. No camera is connected, or another program is using it."],
    ["init", [], "models_missing", "nl", "unavailable", "De analysemodellen van Ostrel Vantyk ontbreken. Installeer de applicatie opnieuw."],
    ["a frame request", [], "camera_unavailable", "nl", "unavailable", "De camera kon niet worden geopend. Er is geen camera aangesloten, of een ander programma gebruikt hem."],
    ["a frame request", ["record"], "camera_unavailable", "en", "failed", "The camera could not be opened. No camera is connected, or another program is using it."],
    ["a frame request", ["record"], "folder_not_writable", "en", "failed", "The recording could not be saved in the recording directory. Choose another recording directory in the settings."],
    ["a frame request", ["record"], undefined, "nl", "failed", "Er ging onverwacht iets mis."],
    // The camera gave out while "stop" was on its way: the session had ended before it could act on it.
    ["a frame request", ["record", "stop"], "camera_unavailable", "nl", "failed", "De camera kon niet worden geopend. Er is geen camera aangesloten, of een ander programma gebruikt hem."],
    ["a frame request", ["record", "stop"], "camera_unavailable", "en", "failed", "The camera could not be opened. No camera is connected, or another program is using it."],
  ];
  it.each(reasonCases)("shows the reason a session ended with, as %s reports it (after the clicks that sent %j, %s, %s), under its title, and stops asking", async (
    via,
    clicks,
    code,
    language,
    title,
    text,
  ) => {
    const headers = { Error: "the%20camera%20cannot%20be%20opened%3A%20100%25%20in%20use" };
    if (code) headers["Error-Code"] = code;
    const failure = { headers, size: 0 };
    if (via === "init") scheme.replies.init = failure;
    else scheme.frames.push(rgbaFrame(640, 480));
    renderCameraView(language);
    await vi.advanceTimersByTimeAsync(1100);
    for (const [index, command] of clicks.entries()) {
      // The stop button wakes up 3000 ms after record.
      if (command === "stop") await vi.advanceTimersByTimeAsync(3000);
      fireEvent.click(recordButton());
      await vi.advanceTimersByTimeAsync(10);
      expect(scheme.commands()).toEqual(["init", ...clicks.slice(0, index + 1)]);
    }
    if (via !== "init") scheme.frames.push(failure);
    await poll();
    expect(screen.getByTestId("unavailable-title").textContent).toBe(TITLE[title][language]);
    expect(screen.getByTestId("unavailable-reason").textContent).toBe(text);
    expect(screen.getByTestId("failure-detail").textContent).toContain("the camera cannot be opened: 100% in use");
    expect(screen.queryByTestId("camera-canvas")).toBeNull();
    const requests = scheme.sent.length;
    await poll(10);
    expect(scheme.sent.length).toBe(requests);
  });

  it("keeps polling when the scheme cannot be reached", async () => {
    fetch.mockRejectedValue(new TypeError("Load failed"));
    renderCameraView();
    await vi.advanceTimersByTimeAsync(1001);
    expect(fetch.mock.calls.length).toBe(31);
    expect(screen.getByTestId("camera-spinner")).toBeTruthy();
  });

  it("on a phone draws upright and sends flip from its button", async () => {
    installFakeBridge({ platform: "ios", commands: { "plugin:path|resolve_directory": () => VIDEOS } });
    renderCameraView();
    const canvas = screen.getByTestId("camera-canvas");
    expect([canvas.width, canvas.height]).toEqual([480, 640]);
    fireEvent.click(screen.getByTestId("flip-button"));
    await vi.advanceTimersByTimeAsync(10);
    expect(scheme.commands()).toEqual(["flip"]);
  });

  it("has no flip button on a desktop", () => {
    renderCameraView();
    expect(screen.queryByTestId("flip-button")).toBeNull();
  });
});

describe("RecordTimer", () => {
  const zone = process.env.TZ;

  afterEach(() => {
    vi.useRealTimers();
    process.env.TZ = zone;
  });

  it.each(["UTC", "Asia/Kolkata", "America/St_Johns", "Australia/Adelaide"])(
    "in %s counts from 00:00 and wraps after an hour",
    async (timeZone) => {
      process.env.TZ = timeZone;
      vi.useFakeTimers({ now: new Date("2026-03-01T10:17:42.600Z") });
      render(() => <RecordTimer />);
      const timer = screen.getByTestId("record-timer");
      expect(timer.textContent).toBe("00:00");
      await vi.advanceTimersByTimeAsync(999);
      expect(timer.textContent).toBe("00:00");
      await vi.advanceTimersByTimeAsync(1);
      expect(timer.textContent).toBe("00:01");
      await vi.advanceTimersByTimeAsync(59 * 60 * 1000 + 58 * 1000);
      expect(timer.textContent).toBe("59:59");
      await vi.advanceTimersByTimeAsync(61 * 1000);
      expect(timer.textContent).toBe("01:00");
    },
  );
});
