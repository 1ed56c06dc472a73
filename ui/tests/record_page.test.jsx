import { Route, Router } from "@solidjs/router";
import { render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../src/i18n/index.jsx";
import Record from "../src/pages/Record.jsx";
import { installFakeBridge } from "./fakeBridge.js";
import { installCanvas, installCaptureScheme } from "./fakeCapture.js";

const VIDEOS = "/home/ada/Videos";

describe("Record page", () => {
  const renderPage = async (language, getUserMedia, { platform = "linux", processors = 8 } = {}) => {
    installFakeBridge({
      platform,
      commands: { "plugin:path|resolve_directory": () => VIDEOS, get_disk_space: () => 1e12 },
    });
    localStorage.setItem("app.introduction", "true");
    vi.stubGlobal("navigator", { ...navigator, mediaDevices: { getUserMedia }, hardwareConcurrency: processors });
    window.history.replaceState(null, "", "/record");
    render(() => (
      <I18nProvider fallbackLang={language}>
        <Router>
          <Route path="/record" component={Record} />
        </Router>
      </I18nProvider>
    ));
  };

  afterEach(() => window.history.replaceState(null, "", "/"));

  it.each([
    ["nl", "NotAllowedError", "Geen toestemming om camera te gebruiken. Geef toestemming via je apparaat instellingen."],
    ["nl", "NotFoundError", "Geen beschikbare camera gevonden op dit apparaat."],
    ["en", "NotAllowedError", "No permission to use camera. Please provide permission through settings."],
  ])("in %s, a camera failing with %s shows its reason and sends nothing", async (language, name, text) => {
    const scheme = installCaptureScheme();
    await renderPage(language, () => Promise.reject(new DOMException("no", name)));
    const block = await screen.findByTestId("camera-unavailable");
    expect(block.textContent).toContain(text);
    expect(screen.getByTestId("unavailable-title").textContent).toBe(language === "nl" ? "Niet beschikbaar" : "Disabled feature");
    expect(screen.queryByTestId("camera-canvas")).toBeNull();
    expect(screen.getByText(language === "nl" ? "Er wordt geen geluid opgenomen." : "No audio will be recorded."))
      .toBeTruthy();
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(scheme.sent).toEqual([]);
  });

  it("on a single processor says the device is too slow", async () => {
    installCaptureScheme();
    await renderPage("nl", async () => ({ getVideoTracks: () => [] }), { processors: 1 });
    expect((await screen.findByTestId("camera-unavailable")).textContent).toContain(
      "Je apparaat is niet snel genoeg om deze functionaliteit te gebruiken.",
    );
  });

  it("on a tablet shows the upright camera view without the texts beside it", async () => {
    installCaptureScheme();
    installCanvas();
    await renderPage("nl", async () => ({ getVideoTracks: () => [] }), { platform: "android" });
    const canvas = await screen.findByTestId("camera-canvas");
    expect([canvas.width, canvas.height]).toEqual([480, 640]);
    expect(screen.getByText(/Stap/)).toBeTruthy();
    expect(screen.queryByText("Er wordt geen geluid opgenomen.")).toBeNull();
    expect(screen.queryByRole("heading", { level: 1 })).toBeNull();
    expect(screen.getByTestId("flip-button")).toBeTruthy();
    expect(screen.queryByText("Opneem tips")).toBeNull();
  });

  it("shows the camera view once the camera check passes", async () => {
    installCaptureScheme();
    installCanvas();
    await renderPage("nl", async () => ({ getVideoTracks: () => [] }));
    const canvas = await screen.findByTestId("camera-canvas");
    expect([canvas.width, canvas.height]).toEqual([640, 480]);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Upload je presentatie");
    expect(screen.getByText("Opneem tips")).toBeTruthy();
    expect(screen.queryByTestId("flip-button")).toBeNull();
    expect(screen.queryByTestId("camera-unavailable")).toBeNull();
  });
});
