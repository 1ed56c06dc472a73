import { fireEvent, screen, waitFor, within } from "@solidjs/testing-library";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { markAnalysisOrigin } from "../src/analysisOrigin.js";
import { installFakeBridge } from "./fakeBridge.js";
import { flush, renderPage } from "./pageHelpers.jsx";
import { pdfDialogLook, videoBlockLook } from "./looks.js";
import { analysedRecord as record, storedRecord } from "./records.js";

vi.mock("../src/toasts.js", () => ({ notify: vi.fn(), notifyError: vi.fn() }));
vi.mock("../src/navigation.js", () => ({ loadPage: vi.fn(), reloadPage: vi.fn() }));
// The feedback view and the report have tests of their own; here they only show what they were given.
vi.mock("../src/components/feedback/FeedbackRenderer.jsx", () => ({
  default: (props) => (
    <textarea
      data-testid="cards"
      data-poses={Object.keys(props.presentation.feedback.items).join(",")}
      onInput={(event) => props.onReflectionChange?.("closed_position", event.target.value)}
    />
  ),
}));
vi.mock("../src/components/feedback/DetectionTimeline.jsx", () => ({
  default: (props) => <div data-testid="timeline" data-has-video={String(Boolean(props.video))} />,
}));
vi.mock("../src/pdf/exportPdf.js", () => ({
  exportPdf: vi.fn(),
  resultsPdfFileName: () => "Presentatie_Feedback_2026-12-13.pdf",
}));

const { notifyError } = await import("../src/toasts.js");
const { loadPage } = await import("../src/navigation.js");
const { exportPdf } = await import("../src/pdf/exportPdf.js");
const { default: Results } = await import("../src/pages/Results.jsx");

beforeEach(() => {
  vi.mocked(notifyError).mockClear();
  vi.mocked(loadPage).mockClear();
  vi.mocked(exportPdf).mockReset();
});

describe("results page", () => {
  // The bytes left on the disk under the page's storage.
  let room = 1e12;
  beforeEach(() => {
    room = 1e12;
  });
  const shell = () =>
    installFakeBridge({
      commands: {
        "plugin:path|resolve_directory": () => "/v",
        get_disk_space: () => 1e12,
        "plugin:storage|room": () => room,
      },
    });

  it("shows the spinner, then the progress bar, then the record", async () => {
    const bridge = shell();
    renderPage(Results, "en", "/results");
    expect(screen.getByTestId("spinner").textContent).toBe("Just a moment...");
    bridge.emit("processing-loading", [4, 120]);
    const bar = await screen.findByRole("progressbar");
    expect(bar.firstElementChild.style.width).toBe("5%");
    bridge.emit("processing-loading", [60, 120]);
    expect(bar.firstElementChild.style.width).toBe("50%");
    localStorage.setItem("app.options.disabled_poses", "hidden_hands");
    bridge.emit("processing-results", record());
    expect(await screen.findByText("THIS IS YOUR FEEDBACK!")).toBeTruthy();
    expect(screen.queryByTestId("loading-overlay")).toBeNull();
    expect(screen.getByTestId("cards").dataset.poses).toBe(
      "closed_position,delivered_gestures,giving_the_back,hands_touching_face,crossing_legs,bodyweight_one_leg",
    );
    const video = screen.getByTestId("result-video");
    expect(video.getAttribute("src")).toBe(
      `http://127.0.0.1:9/token/${encodeURIComponent("/home/me/Videos/Bob’s talk – v2.mp4")}`,
    );
    expect(video.muted).toBe(true);
    expect(screen.getByTestId("timeline").dataset.hasVideo).toBe("true");
  });

  // Each kind of failure the core names is explained in the page's language, under a heading that says
  // the analysis failed; the core's English words are folded away; nothing else repeats it in a toast.
  it.each([
    ["nl", "not_a_video", "Het bestand is geen video, of er kon geen enkel beeld uit worden gelezen."],
    ["nl", "cannot_open", "Het bestand kon niet worden geopend. Misschien is het verplaatst of verwijderd, of mag het niet worden gelezen."],
    ["nl", "models_missing", "De analysemodellen van Ostrel Vantyk ontbreken. Installeer de applicatie opnieuw."],
    ["nl", "other", "Er ging onverwacht iets mis."],
    ["nl", "a_code_of_a_later_version", "Er ging onverwacht iets mis."],
    ["en", "not_a_video", "The file is not a video, or not a single frame could be read from it."],
    ["en", "models_missing", "The analysis models of Ostrel Vantyk are missing. Please install the application again."],
    ["nl", "invalid_file_name", "De naam van het bestand bevat tekens die niet kunnen worden gelezen. Geef het bestand een andere naam en kies het opnieuw."],
    ["en", "invalid_file_name", "The file name holds characters that cannot be read. Rename the file and choose it again."],
  ])("in %s explains a failure of kind %s as: %s", async (language, code, text) => {
    const bridge = shell();
    renderPage(Results, language, "/results");
    bridge.emit("processing-error", { code, reason: "the file cannot be opened as a video" });
    const failed = await screen.findByTestId("processing-failed");
    const heading = within(failed).getByRole("heading", { level: 1 });
    expect(heading.textContent).toBe(language === "nl" ? "De video kon niet worden geanalyseerd." : "The video could not be analyzed.");
    expect(screen.queryByText(language === "nl" ? "Video aan het analyseren" : "Analyzing your video")).toBeNull();
    expect(screen.getByTestId("failure-reason").textContent).toBe(text);
    const detail = screen.getByTestId("failure-detail");
    expect(detail.open).toBe(false);
    expect(detail.textContent).toContain("the file cannot be opened as a video");
    expect(screen.queryByTestId("spinner")).toBeNull();
    expect(notifyError).not.toHaveBeenCalled();
    const back = screen.getByRole("link", { name: language === "nl" ? "Kies een andere video" : "Choose another video" });
    expect(back.getAttribute("href")).toBe("/upload");
  });

  // After "stop" on the record page the failure is the recording's: said so, and the way back leads to the
  // record page. A recording with no frame in it is not called a file that is no video.
  const failedRecording = (language) =>
    language === "nl"
      ? { heading: "De opname kon niet worden geanalyseerd.", back: "Opnieuw opnemen" }
      : { heading: "The recording could not be analyzed.", back: "Record again" };
  const failedUpload = (language) =>
    language === "nl"
      ? { heading: "De video kon niet worden geanalyseerd.", back: "Kies een andere video" }
      : { heading: "The video could not be analyzed.", back: "Choose another video" };
  const noFrame = (bridge) =>
    bridge.emit("processing-results", record({ length: 0, detections: [], feedback: { empty: false, gestures_perc: null, items: {} } }));
  const collectFailed = (bridge) => bridge.emit("processing-error", { code: "other", reason: "worker 2 ended" });
  it.each([
    ["nl", "recording", noFrame, "Tijdens de opname is er geen enkel beeld van de camera binnengekomen.", "/record"],
    ["en", "recording", noFrame, "Not a single picture came in from the camera during the recording.", "/record"],
    ["nl", "recording", collectFailed, "Er ging onverwacht iets mis.", "/record"],
    ["en", "recording", collectFailed, "Something unexpected went wrong.", "/record"],
    ["nl", "upload", noFrame, "Het bestand is geen video, of er kon geen enkel beeld uit worden gelezen.", "/upload"],
    ["en", "upload", collectFailed, "Something unexpected went wrong.", "/upload"],
    ["nl", null, collectFailed, "Er ging onverwacht iets mis.", "/upload"],
  ])("in %s tells the failure of an analysis started by %s", async (language, origin, fail, reason, href) => {
    if (origin) markAnalysisOrigin(origin);
    const bridge = shell();
    renderPage(Results, language, "/results");
    fail(bridge);
    const failed = await screen.findByTestId("processing-failed");
    const texts = origin === "recording" ? failedRecording(language) : failedUpload(language);
    expect(within(failed).getByRole("heading", { level: 1 }).textContent).toBe(texts.heading);
    expect(screen.getByTestId("failure-reason").textContent).toBe(reason);
    expect(screen.getByRole("link", { name: texts.back }).getAttribute("href")).toBe(href);
  });

  it("reads the bare reason text of an older core as a failure of kind other", async () => {
    const bridge = shell();
    renderPage(Results, "nl", "/results");
    bridge.emit("processing-error", "the video cannot be opened: /v/notes.mp4");
    expect((await screen.findByTestId("failure-reason")).textContent).toBe("Er ging onverwacht iets mis.");
    expect(screen.getByTestId("failure-detail").textContent).toContain("/v/notes.mp4");
  });

  it("ends with the failure, not all-good cards, when not one frame could be read", async () => {
    const bridge = shell();
    renderPage(Results, "en", "/results");
    bridge.emit("processing-results", record({ length: 0, detections: [], feedback: { empty: false, gestures_perc: null, items: {} } }));
    expect((await screen.findByTestId("failure-reason")).textContent).toBe(
      "The file is not a video, or not a single frame could be read from it.",
    );
    expect(screen.queryByTestId("failure-detail")).toBeNull();
    expect(notifyError).not.toHaveBeenCalled();
    expect(screen.queryByText("THIS IS YOUR FEEDBACK!")).toBeNull();
  });

  it("replaces a shown record with a later one, keeping the reflections typed so far", async () => {
    const bridge = shell();
    vi.mocked(exportPdf).mockResolvedValue(null);
    renderPage(Results, "nl", "/results");
    bridge.emit("processing-results", record());
    await screen.findByTestId("save-button");
    fireEvent.input(screen.getByTestId("cards"), { target: { value: "eerst" } });
    bridge.emit("processing-results", record({ title: "second.mp4", video_path: "/v/second.mp4" }));
    expect(screen.getByTestId("result-video").getAttribute("src")).toBe(
      `http://127.0.0.1:9/token/${encodeURIComponent("/v/second.mp4")}`,
    );
    fireEvent.click(screen.getByTestId("export-button"));
    await vi.waitFor(() => expect(exportPdf).toHaveBeenCalled());
    const { record: exported, reflectionFor } = vi.mocked(exportPdf).mock.calls[0][0];
    expect(exported.title).toBe("second.mp4");
    expect(reflectionFor("closed_position")).toBe("eerst");
  });

  it("ignores progress that arrives after the results", async () => {
    const bridge = shell();
    renderPage(Results, "nl", "/results");
    bridge.emit("processing-loading", [30, 120]);
    await screen.findByRole("progressbar");
    bridge.emit("processing-results", record());
    await screen.findByTestId("save-button");
    expect(bridge.listenerCount("processing-loading")).toBe(0);
    bridge.emit("processing-loading", [60, 120]);
    expect(screen.queryByTestId("loading-overlay")).toBeNull();
    expect(screen.queryByRole("progressbar")).toBeNull();
    expect(screen.getByText("DIT IS JOUW FEEDBACK!")).toBeTruthy();
  });

  it("shows the no-person line without save and export buttons for an empty result", async () => {
    const bridge = shell();
    renderPage(Results, "nl", "/results");
    bridge.emit("processing-results", record({ feedback: { empty: true, gestures_perc: 0, items: {} } }));
    expect(await screen.findByTestId("no-person")).toBeTruthy();
    expect(screen.queryByTestId("save-button")).toBeNull();
    expect(screen.queryByTestId("cards")).toBeNull();
  });

  it("shows the video-not-found line for a record without video", async () => {
    const bridge = shell();
    renderPage(Results, "nl", "/results");
    bridge.emit("processing-results", record({ video_path: "" }));
    expect(await screen.findByText("De video is niet gevonden")).toBeTruthy();
    expect(screen.queryByTestId("result-video")).toBeNull();
  });

  // Plain text with the information icon, or a plain 16:9 video: not the saved-result page's grey box and
  // rounded corners.
  it.each([
    ["a video", "/home/me/Videos/talk.mp4", { video: "square" }],
    ["no video", "", { note: "plain", infoOnFocus: true }],
  ])("draws the block of a record with %s in the results page's look", async (_, videoPath, look) => {
    const bridge = shell();
    renderPage(Results, "nl", "/results");
    bridge.emit("processing-results", record({ video_path: videoPath }));
    await screen.findByText("DIT IS JOUW FEEDBACK!");
    expect(videoBlockLook()).toEqual(look);
  });

  async function shownResult() {
    const bridge = shell();
    renderPage(Results, "nl", "/results");
    bridge.emit("processing-results", record());
    await screen.findByTestId("save-button");
    return bridge;
  }
  const saveButton = () => screen.getByRole("button", { name: /Opslaan in bibliotheek/ });
  const back = () => fireEvent.click(screen.getByTestId("results-back"));
  const leaveDialog = () => screen.queryByRole("dialog", { name: "De presentatie is niet opgeslagen!" });

  it("saves the record with the save button and then leaves without asking", async () => {
    await shownResult();
    fireEvent.keyDown(saveButton(), { key: "Enter" });
    await waitFor(() => expect(storedRecord(record().entry)).not.toBeNull());
    const stored = storedRecord(record().entry);
    expect(stored.title).toBe("Bob’s talk – v2.mp4");
    expect(stored.feedback.disabled).toEqual({});
    back();
    expect(leaveDialog()).toBeNull();
    expect(loadPage).toHaveBeenCalledWith("/home");
  });

  it.each([
    ["Verwerpen", false],
    ["Opslaan", true],
  ])("asks before leaving an unsaved result; %s leaves, storing it: %s", async (button, stores) => {
    await shownResult();
    back();
    expect(leaveDialog()).toBeTruthy();
    expect(loadPage).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: new RegExp(`^${button}$`) }));
    await waitFor(() => expect(loadPage).toHaveBeenCalledWith("/home"));
    expect(storedRecord(record().entry) !== null).toBe(stores);
  });

  it("stays on the page when the dialog is dismissed", async () => {
    await shownResult();
    back();
    fireEvent.click(screen.getByText("Wil je de presentatie opslaan?"));
    expect(leaveDialog()).toBeNull();
    back();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(leaveDialog()).toBeNull();
    expect(loadPage).not.toHaveBeenCalled();
  });

  // A dialog with two buttons: Tab on the last and Shift+Tab on the first (also as WebKitGTK reports
  // it, the key "Unidentified" with the code "Tab") wrap round to the other end; between them the web
  // view's own move is left alone. Escape gives the focus back to the back button.
  it.each([
    ["Tab", "Opslaan", "Verwerpen", { key: "Tab" }],
    ["Shift+Tab", "Verwerpen", "Opslaan", { key: "Tab", shiftKey: true }],
    ["WebKitGTK's Shift+Tab", "Verwerpen", "Opslaan", { key: "Unidentified", code: "Tab", shiftKey: true }],
    ["Tab", "Verwerpen", null, { key: "Tab" }],
    ["Shift+Tab", "Opslaan", null, { key: "Tab", shiftKey: true }],
    ["WebKitGTK's Shift+Tab", "Opslaan", null, { key: "Unidentified", code: "Tab", shiftKey: true }],
  ])("in the two-button leave dialog, %s on %s wraps to %s (null: the web view moves)", async (_, from, to, press) => {
    await shownResult();
    const backButton = screen.getByTestId("results-back");
    backButton.focus();
    back();
    const dialog = leaveDialog();
    const button = (name) => within(dialog).getByRole("button", { name: new RegExp(`^${name}$`) });
    expect(document.activeElement).toBe(button("Opslaan"));
    button(from).focus();
    // A wrap is the dialog's own move (the key's default is prevented); otherwise the web view moves.
    expect(fireEvent.keyDown(button(from), press)).toBe(to === null);
    expect(document.activeElement).toBe(button(to ?? from));
    fireEvent.keyDown(document.activeElement, { key: "Escape" });
    expect(dialog.isConnected).toBe(false);
    expect(document.activeElement).toBe(backButton);
  });

  // Two ways a record is not stored: the storage refuses it (it is full), or the disk under it has no
  // room, where the storage would take it and lose it on its way to the disk.
  const refusals = [
    [
      "the storage refuses it",
      () => {
        vi.spyOn(Storage.prototype, "setItem").mockImplementation((key) => {
          if (key.startsWith("app.library.")) throw new DOMException("full", "QuotaExceededError");
        });
      },
    ],
    [
      "the disk has no room",
      () => {
        room = 100 * 1024;
      },
    ],
  ];

  it.each(refusals)("reports a save that is not stored (%s), keeps the record and goes on asking before leaving", async (_, refuse) => {
    await shownResult();
    refuse();
    vi.spyOn(console, "error").mockImplementation(() => {});
    fireEvent.click(saveButton());
    await waitFor(() => expect(notifyError).toHaveBeenCalledWith("De presentatie kon niet worden opgeslagen."));
    back();
    expect(leaveDialog()).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /^Opslaan$/ }));
    await waitFor(() => expect(notifyError).toHaveBeenCalledTimes(2));
    expect(loadPage).not.toHaveBeenCalled();
    expect(storedRecord(record().entry)).toBeNull();
    expect(screen.getByText("DIT IS JOUW FEEDBACK!")).toBeTruthy();
  });

  // The leave dialog's own save: the record is not left behind. The page stays with it, the toast says
  // why, and the dialog closes so that the page can be used again; the result is still unsaved, so the
  // back button asks once more.
  it.each(refusals)("stays on the page with the error toast and closes the leave dialog when its save is not stored (%s)", async (_, refuse) => {
    await shownResult();
    refuse();
    vi.spyOn(console, "error").mockImplementation(() => {});
    back();
    fireEvent.click(within(leaveDialog()).getByRole("button", { name: /^Opslaan$/ }));
    await waitFor(() => expect(notifyError).toHaveBeenCalledTimes(1));
    expect(notifyError).toHaveBeenCalledWith("De presentatie kon niet worden opgeslagen.");
    expect(loadPage).not.toHaveBeenCalled();
    expect(leaveDialog()).toBeNull();
    expect(storedRecord(record().entry)).toBeNull();
    expect(screen.getByText("DIT IS JOUW FEEDBACK!")).toBeTruthy();
    back();
    expect(leaveDialog()).toBeTruthy();
  });

  it("exports with the page's reflections and shows the written path", async () => {
    await shownResult();
    vi.mocked(exportPdf).mockResolvedValue("/home/me/Presentatie_Feedback_2026-12-13.pdf");
    fireEvent.input(screen.getByTestId("cards"), { target: { value: "Łódź € ’" } });
    fireEvent.click(screen.getByRole("button", { name: /Download als PDF/ }));
    expect(await screen.findByText("PDF Opgeslagen")).toBeTruthy();
    const [{ record: exported, reflectionFor, defaultFileName }] = vi.mocked(exportPdf).mock.calls[0];
    expect(exported.title).toBe("Bob’s talk – v2.mp4");
    expect(reflectionFor("closed_position")).toBe("Łódź € ’");
    expect(defaultFileName).toBe("Presentatie_Feedback_2026-12-13.pdf");
    expect(screen.getByTestId("pdf-path").textContent).toBe("/home/me/Presentatie_Feedback_2026-12-13.pdf");
    expect(pdfDialogLook(screen.getByRole("dialog"), /Sluiten/)).toEqual({ border: false, monospacePath: false, close: "Button" });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: /Sluiten/ }));
    expect(screen.queryByText("PDF Opgeslagen")).toBeNull();
  });

  it("shows no dialog when the export gives no path", async () => {
    await shownResult();
    vi.mocked(exportPdf).mockResolvedValue(null);
    fireEvent.click(screen.getByRole("button", { name: /Download als PDF/ }));
    await flush();
    expect(screen.queryByText("PDF Opgeslagen")).toBeNull();
  });
});

