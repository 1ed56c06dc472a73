import { fireEvent, render, screen, waitFor, within } from "@solidjs/testing-library";
import { describe, expect, it } from "vitest";
import SettingsPanel from "../src/components/settings/SettingsPanel.jsx";
import { I18nProvider } from "../src/i18n/index.jsx";
import { installFakeBridge } from "./fakeBridge.js";

const MiB = 1024 * 1024;

// The shell as the settings panel meets it: a video folder, a folder dialog and free bytes per folder.
function shell({ videoFolder = "/home/me/Videos", free = {}, chosen = [] } = {}) {
  return installFakeBridge({
    commands: {
      "plugin:path|resolve_directory": ({ directory }) =>
        directory === "video" ? videoFolder : Promise.reject("unknown folder"),
      "plugin:dialog|open": () => chosen.shift() ?? null,
      get_disk_space: ({ path }) => free[path] ?? 0,
    },
  });
}

function renderPanel(language = "nl") {
  render(() => (
    <I18nProvider fallbackLang={language}>
      <SettingsPanel />
    </I18nProvider>
  ));
}

const row = (name) => screen.getByRole("checkbox", { name: new RegExp(name) });
const folderShown = () => screen.getByTestId("recording-folder").textContent;
const lowDiskWarning = () => screen.queryByText(/Je kan nog maar/);

describe("settings panel", () => {
  it("opens from the header button and closes from its cross and from the area beside it", () => {
    shell();
    renderPanel();
    const overlay = screen.getByTestId("settings-overlay");
    expect(overlay.dataset.open).toBe("false");
    expect(overlay.className).toContain("pointer-events-none");
    fireEvent.click(screen.getByRole("button", { name: "Instellingen" }));
    expect(overlay.dataset.open).toBe("true");
    expect(overlay.querySelector("aside").className).toContain("shadow-left");
    fireEvent.click(screen.getByRole("button", { name: "Sluiten" }));
    expect(overlay.dataset.open).toBe("false");
    fireEvent.click(screen.getByRole("button", { name: "Instellingen" }));
    fireEvent.click(overlay.firstElementChild);
    expect(overlay.dataset.open).toBe("false");
    expect(overlay.querySelector("aside").className).toContain("translate-x-full");
  });

  it("holds four collapsed sections in order, which open and close on a click", () => {
    shell();
    renderPanel();
    const headings = screen.getAllByRole("button", { expanded: false }).map((b) => b.textContent.trim());
    expect(headings).toEqual(["Taal", "Video", "Uitgeschakelde houdingen", "Toegankelijkheid"]);
    const video = screen.getByRole("button", { name: "Video" });
    fireEvent.click(video);
    expect(video.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(video);
    expect(video.getAttribute("aria-expanded")).toBe("false");
  });
});

describe("language rows", () => {
  it("switch every text, the pose list included, and store the choice", () => {
    shell();
    renderPanel("nl");
    const dutch = screen.getByRole("radio", { name: "Nederlands" });
    expect(dutch.getAttribute("aria-checked")).toBe("true");
    expect(localStorage.getItem("app.language")).toBeNull();

    fireEvent.click(screen.getByRole("radio", { name: "English" }));
    expect(localStorage.getItem("app.language")).toBe("en");
    expect(screen.getByRole("radio", { name: "English" }).getAttribute("aria-checked")).toBe("true");
    expect(screen.getByRole("heading").textContent).toBe("Settings");
    expect(row("Hidden hands")).toBeTruthy();
    expect(screen.queryByText("Verborgen handen")).toBeNull();
  });
});

describe("recording folder row", () => {
  it("stores and shows the user's video folder when none is stored", async () => {
    const bridge = shell({ free: { "/home/me/Videos": 100_000 * MiB } });
    renderPanel();
    await waitFor(() => expect(folderShown()).toBe("Videos"));
    expect(localStorage.getItem("app.options.out_dir")).toBe("/home/me/Videos");
    await waitFor(() =>
      expect(bridge.calls).toContainEqual({ command: "get_disk_space", args: { path: "/home/me/Videos" } }),
    );
    expect(lowDiskWarning()).toBeNull();
  });

  it("keeps a stored folder and writes it again", async () => {
    localStorage.setItem("app.options.out_dir", "/data/recordings");
    shell({ free: { "/data/recordings": 5000 * MiB } });
    renderPanel();
    await waitFor(() => expect(folderShown()).toBe("recordings"));
    expect(localStorage.getItem("app.options.out_dir")).toBe("/data/recordings");
  });

  it("shows the whole path when it ends with the separator", async () => {
    localStorage.setItem("app.options.out_dir", "/data/");
    shell({ free: { "/data/": 5000 * MiB } });
    renderPanel();
    await waitFor(() => expect(folderShown()).toBe("/data/"));
  });

  it.each([
    [1800 * MiB, null],
    [1799 * MiB, "Je kan nog maar 59 minuten opnemen."],
    [0, "Je kan nog maar 0 minuten opnemen."],
  ])("with %i free bytes warns %j", async (free, warning) => {
    const bridge = shell({ free: { "/home/me/Videos": free } });
    renderPanel();
    await waitFor(() => expect(bridge.calls.some((c) => c.command === "get_disk_space")).toBe(true));
    if (warning) await screen.findByText(warning);
    else {
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(lowDiskWarning()).toBeNull();
    }
  });

  it("uses a folder chosen in the dialog, and a later roomy folder removes the warning", async () => {
    const bridge = shell({
      free: { "/home/me/Videos": 10 * MiB, "/mnt/big/clips": 90_000 * MiB },
      chosen: ["/mnt/big/clips", null],
    });
    renderPanel();
    await screen.findByText("Je kan nog maar 0 minuten opnemen.");

    fireEvent.click(screen.getByTestId("recording-folder"));
    await waitFor(() => expect(folderShown()).toBe("clips"));
    expect(localStorage.getItem("app.options.out_dir")).toBe("/mnt/big/clips");
    await waitFor(() => expect(lowDiskWarning()).toBeNull());
    expect(bridge.calls).toContainEqual({
      command: "plugin:dialog|open",
      args: { multiple: false, directory: true },
    });

    // A cancelled dialog changes nothing.
    fireEvent.click(screen.getByTestId("recording-folder"));
    await waitFor(() => expect(bridge.calls.filter((c) => c.command === "plugin:dialog|open")).toHaveLength(2));
    expect(folderShown()).toBe("clips");
    expect(localStorage.getItem("app.options.out_dir")).toBe("/mnt/big/clips");
  });
});

describe("long video row", () => {
  it("stores its value at start and on every click, with the note while on", () => {
    shell();
    renderPanel();
    expect(localStorage.getItem("app.options.long_videos")).toBe("false");
    const note = screen.getByText("Experimentele functie, minder accurate feedback.");
    const collapse = note.closest("[data-open]");
    expect(collapse.dataset.open).toBe("false");

    fireEvent.click(row("Lange video eenmalig toestaan"));
    expect(localStorage.getItem("app.options.long_videos")).toBe("true");
    expect(row("Lange video eenmalig toestaan").getAttribute("aria-checked")).toBe("true");
    expect(collapse.dataset.open).toBe("true");

    fireEvent.click(row("Lange video eenmalig toestaan"));
    expect(localStorage.getItem("app.options.long_videos")).toBe("false");
  });

  it("starts from the stored value", () => {
    localStorage.setItem("app.options.long_videos", "true");
    shell();
    renderPanel();
    expect(row("Lange video eenmalig toestaan").getAttribute("aria-checked")).toBe("true");
    expect(localStorage.getItem("app.options.long_videos")).toBe("true");
  });
});

describe("disabled poses rows", () => {
  it("list the seven poses in order by their titles", () => {
    shell();
    renderPanel();
    const section = screen.getByRole("button", { name: "Uitgeschakelde houdingen" }).parentElement;
    const titles = within(section)
      .getAllByRole("checkbox")
      .map((box) => box.textContent);
    expect(titles).toEqual([
      "Gekruiste armen/handen samengevouwen",
      "Ondersteunende gebaren",
      "Kijkrichting",
      "Verborgen handen",
      "Handen aan gezicht",
      "Positie van de benen",
      "Balans",
    ]);
  });

  it("store the most recently switched-off pose first, and enable-all empties the list", () => {
    shell();
    renderPanel();
    expect(localStorage.getItem("app.options.disabled_poses")).toBe("");
    fireEvent.click(row("Verborgen handen"));
    fireEvent.click(row("Positie van de benen"));
    expect(localStorage.getItem("app.options.disabled_poses")).toBe("crossing_legs,hidden_hands");
    expect(row("Verborgen handen").getAttribute("aria-checked")).toBe("true");

    const enableAll = screen.getByRole("button", { name: "Alle houdingen aanzetten" });
    expect(enableAll.closest("[data-open]").dataset.open).toBe("true");
    fireEvent.click(enableAll);
    expect(localStorage.getItem("app.options.disabled_poses")).toBe("");
    expect(enableAll.closest("[data-open]").dataset.open).toBe("false");
  });

  it("switch a pose back on with a second click", () => {
    localStorage.setItem("app.options.disabled_poses", "hidden_hands,balance_unknown");
    shell();
    renderPanel();
    fireEvent.click(row("Verborgen handen"));
    expect(localStorage.getItem("app.options.disabled_poses")).toBe("balance_unknown");
  });
});

describe("reduce motion row", () => {
  it.each([
    [null, false],
    ["true", true],
  ])("with %j stored sets the class to %s at start, and a click flips both", (stored, on) => {
    if (stored) localStorage.setItem("app.options.reduce_motion", stored);
    shell();
    renderPanel();
    const html = document.documentElement;
    expect(html.classList.contains("reduce-motion")).toBe(on);
    expect(localStorage.getItem("app.options.reduce_motion")).toBe(String(on));

    fireEvent.click(row("Animaties beperken"));
    expect(html.classList.contains("reduce-motion")).toBe(!on);
    expect(localStorage.getItem("app.options.reduce_motion")).toBe(String(!on));
  });
});
