import { render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "./fakeBridge.js";

vi.mock("../src/navigation.js", () => ({ loadPage: vi.fn(), reloadPage: vi.fn() }));

const { default: Root } = await import("../src/Root.jsx");
const { loadPage } = await import("../src/navigation.js");

const quietShell = (commands = {}) =>
  installFakeBridge({
    commands: {
      "plugin:app|version": () => "1.0.0",
      "plugin:path|resolve_directory": () => "/home/me/Videos",
      get_disk_space: () => 1e12,
      ...commands,
    },
  });

function renderAt(path, language = "nl") {
  window.history.replaceState(null, "", path);
  return render(() => <Root fallbackLang={language} />);
}

afterEach(() => {
  window.history.replaceState(null, "", "/");
});

describe("root render", () => {
  it("shows the version with the build code once the shell answers", async () => {
    quietShell();
    renderAt("/");
    const label = screen.getByTestId("version");
    expect(label.textContent).toBe("");
    await waitFor(() => expect(label.textContent).toBe("v1.0.0 (6cba85de38)"));
  });

  it("leaves the version label empty when the shell cannot answer", async () => {
    const bridge = quietShell({ "plugin:app|version": () => Promise.reject("refused") });
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderAt("/");
    await waitFor(() => expect(bridge.calls.some((c) => c.command === "plugin:app|version")).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.getByTestId("version").textContent).toBe("");
  });

  it.each([
    ["/", "nl", "Oefen, krijg feedback en verbeter je presentatieskills"],
    ["/home", "nl", "Oefen, krijg feedback en verbeter je presentatieskills"],
    ["/no/such/page", "en", "Practice, get feedback and improve your presentationskills"],
  ])("shows the home page at %s in %s", async (path, language, title) => {
    quietShell();
    renderAt(path, language);
    expect(await screen.findByRole("heading", { level: 1, name: title })).toBeTruthy();
  });

  it("wraps the pages in the full-screen frame", async () => {
    quietShell();
    const { container } = renderAt("/");
    await screen.findByRole("heading", { level: 1 });
    const frame = container.querySelector(".min-h-screen");
    expect(frame.className).toBe("min-h-screen overflow-hidden bg-primary");
    expect(frame.querySelector("main")).toBeTruthy();
  });
});

describe("reduce motion", () => {
  // The results page shows only its overlay while it waits: no settings panel is drawn there.
  it.each([
    ["true", true],
    ["false", false],
    [null, false],
  ])("with the setting %s, the waiting results page has reduce-motion %s from its first frame", async (stored, on) => {
    quietShell();
    if (stored !== null) localStorage.setItem("app.options.reduce_motion", stored);
    renderAt("/results");
    expect(document.documentElement.classList.contains("reduce-motion")).toBe(on);
    await screen.findByTestId("loading-overlay");
    expect(document.documentElement.classList.contains("reduce-motion")).toBe(on);
  });
});

describe("navigation listener", () => {
  it("loads the page the core names, once per event", async () => {
    const bridge = quietShell();
    renderAt("/library");
    expect(bridge.listenerCount("processing-navigate")).toBe(1);
    bridge.emit("processing-navigate", "results");
    expect(loadPage).toHaveBeenCalledTimes(1);
    expect(loadPage).toHaveBeenCalledWith("/results");
  });
});
