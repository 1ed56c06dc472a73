import { fireEvent, render, screen, within } from "@solidjs/testing-library";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { analysisOrigin, markAnalysisOrigin } from "../src/analysisOrigin.js";
import { I18nProvider } from "../src/i18n/index.jsx";
import { installFakeBridge } from "./fakeBridge.js";
import { flush, renderPage } from "./pageHelpers.jsx";
import { analysedRecord as record } from "./records.js";

vi.mock("../src/toasts.js", () => ({ notify: vi.fn(), notifyError: vi.fn() }));
vi.mock("../src/navigation.js", () => ({ loadPage: vi.fn(), reloadPage: vi.fn() }));

const { notify, notifyError } = await import("../src/toasts.js");
const { loadPage } = await import("../src/navigation.js");
const { barWidth, loadingPercent, prepareResults } = await import("../src/components/results/results.js");
const { default: Upload } = await import("../src/pages/Upload.jsx");
const { default: SettingsPanel } = await import("../src/components/settings/SettingsPanel.jsx");

beforeEach(() => {
  vi.mocked(notify).mockClear();
  vi.mocked(notifyError).mockClear();
  vi.mocked(loadPage).mockClear();
});

describe("a live language switch", () => {
  const shell = () =>
    installFakeBridge({
      commands: {
        "plugin:app|version": () => "1.0.0",
        "plugin:path|resolve_directory": () => "/v",
        get_disk_space: () => 1e12,
      },
    });
  // Each page drawn in Dutch, then switched to English while it is shown: every text follows at once.
  it.each([
    ["home", "App", "/home", () => {}, ["Oefen, krijg feedback", "Bibliotheek"], ["Practice, get feedback", "Library"]],
    [
      "upload",
      "Upload",
      "/upload",
      () => {},
      ["Upload je presentatie", "Sleep een video of blader"],
      ["Upload your presentation", "Drag a video or pick one"],
    ],
    [
      "library",
      "Library",
      "/library",
      () => {},
      ["Bibliotheek", "Je hebt nog geen presentaties opgeslagen."],
      ["Library", "You haven't saved presentations yet."],
    ],
    [
      "results",
      "Results",
      "/results",
      (bridge) => bridge.emit("processing-results", record()),
      ["DIT IS JOUW FEEDBACK!", "Opslaan in bibliotheek", "Download als PDF", "Gekruiste armen/handen samengevouwen"],
      ["THIS IS YOUR FEEDBACK!", "Save to library", "Download as PDF", "Crossed arms"],
    ],
    [
      "results after a failure",
      "Results",
      "/results",
      (bridge) => bridge.emit("processing-error", { code: "cannot_open", reason: "the video file cannot be read" }),
      ["De video kon niet worden geanalyseerd.", "Het bestand kon niet worden geopend.", "Kies een andere video"],
      ["The video could not be analyzed.", "The file could not be opened.", "Choose another video"],
    ],
  ])("the %s page follows it", async (_, module, path, arrive, dutch, english) => {
    localStorage.setItem("app.introduction", "true");
    const bridge = shell();
    const { default: Page } = await import(`../src/pages/${module}.jsx`);
    const view = renderPage(Page, "nl", path);
    arrive(bridge);
    // The text as it reads on screen: blanks at the joins of texts count once.
    const shown = () => document.body.textContent.replace(/\s+/g, " ");
    await vi.waitFor(() => dutch.forEach((text) => expect(shown()).toContain(text)));
    view.setLanguage("en");
    for (const text of english) expect(shown()).toContain(text);
    for (const text of dutch) expect(shown()).not.toContain(text);
  });
});

describe("progress percent", () => {
  it.each([
    [0, 120, 0, 5],
    [4, 120, 3, 5],
    [60, 120, 50, 50],
    [120, 120, 100, 100],
    [8, 0, 0, 5],
    [undefined, undefined, 0, 5],
  ])("[%s, %s] is %s %% with the bar at %s %%", (done, total, percent, width) => {
    expect(loadingPercent(done, total)).toBe(percent);
    expect(barWidth(percent)).toBe(width);
  });
});

describe("prepareResults", () => {
  it("fills the missing poses with grade 0 and moves the switched-off ones aside", () => {
    const prepared = prepareResults(record(), ["hidden_hands"]);
    expect(Object.entries(prepared.feedback.items)).toEqual([
      ["closed_position", 2],
      ["delivered_gestures", 1],
      ["giving_the_back", 0],
      ["hands_touching_face", 0],
      ["crossing_legs", 0],
      ["bodyweight_one_leg", 0],
    ]);
    expect(prepared.feedback.disabled).toEqual({ hidden_hands: 0 });
  });

  it.each([
    [[], 7, {}],
    [["crossing_legs", "closed_position"], 5, { crossing_legs: 0, closed_position: 2 }],
  ])("with %j switched off keeps %s items", (disabled, count, moved) => {
    const prepared = prepareResults(record(), disabled);
    expect(Object.keys(prepared.feedback.items)).toHaveLength(count);
    expect(prepared.feedback.disabled).toEqual(moved);
  });

  it("reads the switched-off poses from the settings", () => {
    localStorage.setItem("app.options.disabled_poses", "hidden_hands,giving_the_back");
    const prepared = prepareResults(record());
    expect(prepared.feedback.disabled).toEqual({ hidden_hands: 0, giving_the_back: 0 });
  });
});

describe("upload page", () => {
  function shell({ long = false, chosen = null } = {}) {
    return installFakeBridge({
      commands: {
        is_long_video: () => long,
        process_video: () => null,
        "plugin:dialog|open": () => chosen,
        "plugin:path|resolve_directory": () => "/home/me/Videos",
        get_disk_space: () => 1e12,
      },
    });
  }
  const started = (bridge) => bridge.calls.filter((c) => c.command === "process_video").map((c) => c.args.path);
  const drop = (bridge, paths) => bridge.emit("ov://drag-drop", { type: "drop", paths });

  it("switches the long-video allowance off when it opens", () => {
    shell();
    localStorage.setItem("app.options.long_videos", "true");
    renderPage(Upload);
    expect(localStorage.getItem("app.options.long_videos")).toBe("false");
    expect(screen.getByRole("checkbox", { name: /Lange video/ }).getAttribute("aria-checked")).toBe("false");
  });

  it.each([
    [["/v/talk.mp4"], "/v/talk.mp4", false],
    [["/v/a.mp4", "/v/b.txt", "/v/c.mp4"], "/v/a.mp4", false],
    [["/v/TALK.MP4"], null, true],
    [["/v/notes.txt", "/v/talk.mp4"], null, true],
  ])("a drop of %j starts %s", async (paths, expected, invalid) => {
    const bridge = shell();
    renderPage(Upload);
    drop(bridge, paths);
    await flush();
    expect(started(bridge)).toEqual(expected ? [expected] : []);
    expect(vi.mocked(notify).mock.calls).toEqual(invalid ? [["Het gekozen bestand is geen ondersteunde video."]] : []);
  });

  it("ignores other drag events and drops without paths", async () => {
    const bridge = shell();
    renderPage(Upload);
    bridge.emit("ov://drag-drop", { type: "enter", paths: ["/v/x.txt"] });
    drop(bridge, []);
    await flush();
    expect(bridge.calls.filter((c) => c.command !== "get_disk_space" && !c.command.startsWith("plugin:"))).toEqual([]);
    expect(notify).not.toHaveBeenCalled();
  });

  it("refuses a long video with the toast, unless allowed once on this page", async () => {
    const bridge = shell({ long: true });
    renderPage(Upload);
    drop(bridge, ["/v/long.mp4"]);
    await flush();
    expect(started(bridge)).toEqual([]);
    expect(notifyError).toHaveBeenCalledWith(
      "De geselecteerde video is te lang. Je kan 'Lange video eenmalig toestaan' aanzetten in het opties menu om het eenmalig toe te staan.",
    );
    fireEvent.click(screen.getByRole("checkbox", { name: /Lange video/ }));
    const checks = bridge.calls.filter((c) => c.command === "is_long_video").length;
    drop(bridge, ["/v/long.mp4"]);
    await flush();
    expect(started(bridge)).toEqual(["/v/long.mp4"]);
    expect(bridge.calls.filter((c) => c.command === "is_long_video")).toHaveLength(checks);
  });

  it("opens the file dialog with the mp4 filter and starts the chosen path as it is", async () => {
    const bridge = shell({ chosen: "/v/Upper.MP4" });
    renderPage(Upload);
    markAnalysisOrigin("recording");
    fireEvent.click(screen.getByTestId("drop-zone"));
    await flush();
    await flush();
    // The results page tells a failure of this analysis as an upload's.
    expect(analysisOrigin()).toBe("upload");
    const dialog = bridge.calls.find((c) => c.command === "plugin:dialog|open");
    expect(dialog.args).toEqual({ multiple: false, directory: false, filters: [{ name: "Video", extensions: ["mp4"] }] });
    expect(started(bridge)).toEqual(["/v/Upper.MP4"]);
  });

  it("does nothing when the file dialog is cancelled", async () => {
    const bridge = shell({ chosen: null });
    renderPage(Upload);
    fireEvent.click(screen.getByTestId("drop-zone"));
    await flush();
    expect(bridge.calls.filter((c) => c.command === "is_long_video" || c.command === "process_video")).toEqual([]);
  });

  // One line of two headings, the second in orange; the blanks the texts end and begin with meet as one.
  it.each([
    ["nl", ["Sleep een video of ", "blader"]],
    ["en", ["Drag a video or ", " pick one"]],
  ])("in %s titles the drop zone with the two headings %j on one line", (language, texts) => {
    shell();
    renderPage(Upload, language);
    const title = screen.getByTestId("drop-title");
    const headings = within(screen.getByTestId("drop-zone")).getAllByRole("heading", { level: 3 });
    expect(headings.map((heading) => heading.textContent)).toEqual(texts);
    expect(headings.every((heading) => heading.parentElement === title && heading.className.includes("inline"))).toBe(true);
    expect(headings.map((heading) => heading.className.split(" ").includes("text-orange"))).toEqual([false, true]);
  });

  it("stops listening for drops when it is left", () => {
    const bridge = shell();
    const { unmount } = renderPage(Upload);
    expect(bridge.listenerCount("ov://drag-drop")).toBe(1);
    unmount();
    expect(bridge.listenerCount("ov://drag-drop")).toBe(0);
  });
});

describe("recording tips", () => {
  const shellForUpload = () =>
    installFakeBridge({ commands: { "plugin:path|resolve_directory": () => "/v", get_disk_space: () => 1e12 } });
  const dialog = () => screen.queryByRole("dialog", { name: "Tips voor een goede video" });

  it("opens by itself until confirmed, and the tips button opens it again", () => {
    shellForUpload();
    const first = renderPage(Upload);
    expect(dialog()).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /Doorgaan/ }));
    expect(dialog()).toBeNull();
    expect(localStorage.getItem("app.introduction")).toBe("true");
    first.unmount();
    renderPage(Upload);
    expect(dialog()).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /Opneem tips/ }));
    expect(dialog()).toBeTruthy();
  });

  it.each([
    ["a click on the dimmed layer", () => fireEvent.click(screen.getByTestId("instruction-modal"))],
    ["Escape", () => fireEvent.keyDown(document, { key: "Escape" })],
  ])("closes on %s without storing, so it opens again next time", (_, close) => {
    shellForUpload();
    const first = renderPage(Upload);
    fireEvent.click(screen.getByText("Tips voor een goede video"));
    expect(dialog()).toBeTruthy();
    close();
    expect(dialog()).toBeNull();
    expect(localStorage.getItem("app.introduction")).toBeNull();
    first.unmount();
    renderPage(Upload);
    expect(dialog()).toBeTruthy();
  });

  it("takes the focus to its continue button, which works with the keyboard", () => {
    shellForUpload();
    renderPage(Upload);
    const button = screen.getByRole("button", { name: /Doorgaan/ });
    expect(document.activeElement).toBe(button);
    fireEvent.keyDown(button, { key: "Enter" });
    expect(dialog()).toBeNull();
    expect(localStorage.getItem("app.introduction")).toBe("true");
  });
});

describe("settings panel and keyboard", () => {
  it("keeps a closed panel and collapsed sections out of the focus order", () => {
    installFakeBridge({ commands: { "plugin:path|resolve_directory": () => "/v", get_disk_space: () => 1e12 } });
    render(() => (
      <I18nProvider fallbackLang="nl">
        <SettingsPanel />
      </I18nProvider>
    ));
    const panel = screen.getByTestId("settings-overlay").querySelector("aside");
    expect(panel.hasAttribute("inert")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Instellingen" }));
    expect(panel.hasAttribute("inert")).toBe(false);
    const language = screen.getByRole("button", { name: "Taal" });
    const body = () => language.nextElementSibling.querySelector("[inert]");
    expect(body()).not.toBeNull();
    fireEvent.click(language);
    expect(body()).toBeNull();
    // Closed from inside, the panel hands the focus back to its button.
    language.focus();
    fireEvent.click(screen.getByRole("button", { name: "Sluiten" }));
    expect(panel.hasAttribute("inert")).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Instellingen" }));
  });
});
