import { Route, Router } from "@solidjs/router";
import { fireEvent, render, screen, waitFor, within } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../src/i18n/index.jsx";
import nl from "../src/i18n/nl.js";
import { installFakeBridge } from "./fakeBridge.js";
import { pdfDialogLook, videoBlockLook } from "./looks.js";
import { record, storeRecord, storedRecord as stored } from "./records.js";

vi.mock("../src/navigation.js", () => ({ reloadPage: vi.fn(), loadPage: vi.fn() }));
vi.mock("../src/toasts.js", () => ({ notify: vi.fn(), notifySuccess: vi.fn(), notifyError: vi.fn() }));

const { reloadPage } = await import("../src/navigation.js");
const { notifyError } = await import("../src/toasts.js");
const { library } = await import("../src/store/library.js");
const { default: Library, cardDateText, libraryResultsHref } = await import("../src/pages/Library.jsx");
const { default: LibraryResults } = await import("../src/pages/LibraryResults.jsx");
const { pastedTitle, titleKeyAllowed } = await import("../src/components/library/TitleEditor.jsx");

const day = Date.UTC(2025, 2, 14);
const at = (hour) => day + hour * 3600 * 1000;

function shell({ version = "1.0.0", chosen = null, room = 1e12 } = {}) {
  return installFakeBridge({
    commands: {
      "plugin:storage|room": () => room,
      "plugin:app|version": () => version,
      "plugin:path|resolve_directory": () => "/home/me/Videos",
      get_disk_space: () => 1e12,
      "plugin:dialog|save": () => chosen,
      generate_pdf: ({ path }) => path,
    },
  });
}

function renderAt(path) {
  window.history.replaceState(null, "", path);
  render(() => (
    <I18nProvider fallbackLang="nl">
      <Router>
        <Route path="/library" component={Library} />
        <Route path="/library-results/:id/" component={LibraryResults} />
      </Router>
    </I18nProvider>
  ));
}

const titleEditor = () => screen.findByTestId("title-editor");

beforeEach(() => {
  vi.mocked(reloadPage).mockClear();
  vi.mocked(notifyError).mockClear();
});

afterEach(() => window.history.replaceState(null, "", "/"));

// A dialog with one button keeps the focus: Tab and Shift+Tab (Shift+Tab also as WebKitGTK reports
// it: the key "Unidentified" with the code "Tab") stay on its button, focus that strayed to `outside`
// is brought back in, and Escape closes it and gives the focus to `opener`.
function expectFocusKeptOnItsButton({ dialog, button, outside, opener }) {
  for (const press of [
    { key: "Tab" },
    { key: "Tab", shiftKey: true },
    { key: "Unidentified", code: "Tab", shiftKey: true },
  ]) {
    expect(fireEvent.keyDown(button, press), JSON.stringify(press)).toBe(false);
    expect(document.activeElement).toBe(button);
  }
  outside.focus();
  expect(fireEvent.keyDown(outside, { key: "Tab" })).toBe(false);
  expect(document.activeElement).toBe(button);
  fireEvent.keyDown(button, { key: "Escape" });
  expect(dialog.isConnected).toBe(false);
  expect(document.activeElement).toBe(opener);
}

describe("library page", () => {
  it("shows the records newest first, each with its date text and title", async () => {
    shell();
    for (const hour of [10, 12, 11]) storeRecord(record(`talk-${hour}.mp4`, at(hour)));
    renderAt("/library");
    const cards = await screen.findAllByTestId("library-card");
    expect(cards.map((card) => card.querySelector(".font-bold").textContent)).toEqual([
      "talk-12.mp4",
      "talk-11.mp4",
      "talk-10.mp4",
    ]);
    expect(cards[0].querySelector(".text-sm").textContent).toBe(cardDateText(at(12)));
    expect(cards[0].getAttribute("href")).toBe("/library-results/talk-12.mp4-1741953600000/");
  });

  it.each([
    ["nl-NL", Date.UTC(2025, 2, 14, 9, 5, 7), "14-3-2025, 09:05"],
    ["nl-NL", Date.UTC(2025, 11, 1, 21, 30, 59), "1-12-2025, 21:30"],
    ["en-GB", Date.UTC(2025, 2, 14, 9, 5, 7), "14/03/2025, 09:05"],
    ["en-US", Date.UTC(2025, 2, 14, 21, 5, 7), "3/14/2025, 9:05 PM"],
  ])("in the %s locale the date %i reads %j", (locale, date, text) => {
    vi.stubEnv("TZ", "UTC");
    expect(cardDateText(date, locale).replace(/\u202f/g, " ")).toBe(text);
  });

  it("shows the empty line without records", async () => {
    shell();
    renderAt("/library");
    expect(await screen.findByText(nl.library.noPresentations)).toBeTruthy();
    expect(screen.queryByTestId("library-card")).toBeNull();
  });

  it.each([
    ["my talk.mp4"],
    ["100% Bob's talk?.mp4"],
    ["Café #1 & co/v2.mp4"],
    ["Bob’s talk – v2.mp4"],
    ["Wystąpienie Łukasza €.mp4"],
  ])("a card of %j opens its own record", async (title) => {
    shell();
    storeRecord(record(title, at(10)));
    storeRecord(record("my talk.mp4 extra", at(11)));
    storeRecord(record("other.mp4", at(12)));
    renderAt("/library");
    const card = (await screen.findAllByTestId("library-card")).find(
      (element) => element.querySelector(".font-bold").textContent === title,
    );
    expect(card.getAttribute("href")).toBe(libraryResultsHref(`${title}-${at(10)}`));
    fireEvent.click(card);
    expect((await titleEditor()).textContent).toBe(title);
    expect(screen.getByRole("link").getAttribute("href")).toBe("/library");
  });

  // Only the delete button deletes: a click anywhere else, on the dimmed layer or in the box, closes the
  // dialog, leaves the record stored and gives the focus back to the card.
  it.each([
    ["the dimmed layer", () => screen.getByTestId("library-menu-layer")],
    ["the box", (dialog) => dialog],
    ["the heading", (dialog) => within(dialog).getByRole("heading", { name: nl.library.modal.title })],
    ["the row beside the button", (dialog) => within(dialog).getByRole("button").parentElement],
  ])("a click on %s closes the delete dialog and deletes nothing", async (_, target) => {
    shell();
    const talk = record("talk.mp4", at(10));
    storeRecord(talk);
    renderAt("/library");
    const card = await screen.findByTestId("library-card");
    expect(fireEvent.contextMenu(card)).toBe(false);
    fireEvent.click(target(screen.getByRole("dialog", { name: nl.library.modal.title })));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(card);
    expect(stored(talk.entry)).toEqual(talk);
    expect(reloadPage).not.toHaveBeenCalled();
  });

  // The button's click deletes and no more: the dialog is not also closed as by a click in the box, it
  // stays until the page reload that the deletion brings.
  it("deletes a record with the dialog's button", async () => {
    shell();
    const talk = record("talk.mp4", at(10));
    const other = record("other.mp4", at(11));
    storeRecord(talk);
    storeRecord(other);
    renderAt("/library");
    const card = (await screen.findAllByTestId("library-card"))[1];
    fireEvent.contextMenu(card);
    const dialog = screen.getByRole("dialog", { name: nl.library.modal.title });
    const remove = within(dialog).getByRole("button", { name: nl.library.modal.delete });
    fireEvent.click(remove);
    expect(stored(talk.entry)).toBeNull();
    expect(stored(other.entry)).toEqual(other);
    expect(reloadPage).toHaveBeenCalledTimes(1);
    expect(dialog.isConnected).toBe(true);
    expect(document.activeElement).toBe(remove);
  });

  it("opens the dialog from the keyboard, focuses its button, and closes on Escape", async () => {
    shell();
    const talk = record("talk.mp4", at(10));
    storeRecord(talk);
    renderAt("/library");
    const card = await screen.findByTestId("library-card");
    for (const key of [{ key: "F10", shiftKey: true }, { key: "ContextMenu" }]) {
      fireEvent.keyDown(card, key);
      const remove = screen.getByRole("button", { name: nl.library.modal.delete });
      await waitFor(() => expect(document.activeElement).toBe(remove));
      fireEvent.keyDown(document.activeElement, { key: "Escape" });
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(document.activeElement).toBe(card);
    }
    fireEvent.keyDown(card, { key: "ContextMenu" });
    fireEvent.keyDown(screen.getByRole("button", { name: nl.library.modal.delete }), { key: "Enter" });
    expect(stored(talk.entry)).toBeNull();
  });

  // The delete dialog is a dialog like every other: Tab and Shift+Tab (also as WebKitGTK reports it,
  // the key "Unidentified" with the code "Tab") keep the focus on its one button, focus that strayed to
  // the page behind is brought back, and Escape gives it back to the card, also after a right click.
  it("keeps the focus inside the delete dialog and gives it back to the card", async () => {
    shell();
    storeRecord(record("talk.mp4", at(10)));
    storeRecord(record("other.mp4", at(11)));
    renderAt("/library");
    const [other, card] = await screen.findAllByTestId("library-card");
    other.focus();
    fireEvent.contextMenu(card);
    const dialog = screen.getByRole("dialog", { name: nl.library.modal.title });
    const remove = within(dialog).getByRole("button", { name: nl.library.modal.delete });
    await waitFor(() => expect(document.activeElement).toBe(remove));
    expectFocusKeptOnItsButton({ dialog, button: remove, outside: other, opener: card });
  });
});

describe("title editor", () => {
  it.each([
    ["a", 98, true],
    ["a", 99, true],
    ["a", 100, false],
    ["ł", 100, false],
    ["Delete", 100, false],
    ["ArrowLeft", 100, false],
    ["Backspace", 100, true],
    ["Tab", 100, true],
    ["Enter", 10, false],
    ["Enter", 100, false],
    ["a", 150, true],
  ])("key %j at %i characters reaches the title: %s", (key, length, allowed) => {
    expect(titleKeyAllowed(key, length)).toBe(allowed);
  });

  it.each([
    ["x".repeat(90), "y".repeat(30), "x".repeat(90) + "y".repeat(10)],
    ["kort", " en bondig", "kort en bondig"],
    ["x".repeat(99), "😀", "x".repeat(99)],
    ["x".repeat(98), "😀z", "x".repeat(98) + "😀"],
  ])("pasting into %j gives %j", (current, pasted, result) => {
    expect(pastedTitle(current, pasted)).toBe(result);
  });

  async function openRecord(title = "talk.mp4", extra = {}, room = 1e12) {
    const bridge = shell({ room });
    const talk = record(title, at(10), extra);
    storeRecord(talk);
    renderAt(libraryResultsHref(talk.entry));
    return { talk, editor: await titleEditor(), calls: bridge.calls };
  }

  // WebKitGTK reports Shift+Tab as the key "Unidentified" with the code "Tab".
  it.each([
    [{ key: "Tab" }],
    [{ key: "Tab", shiftKey: true }],
    [{ key: "Unidentified", code: "Tab", shiftKey: true }],
  ])("lets %j leave a full title field", async (press) => {
    const { editor } = await openRecord("x".repeat(100));
    expect(editor.textContent).toHaveLength(100);
    expect(fireEvent.keyDown(editor, press)).toBe(true);
  });

  it("accepts the 100th character and refuses every key but Backspace and Enter at 100", async () => {
    const { editor } = await openRecord("x".repeat(99));
    expect(fireEvent.keyDown(editor, { key: "a" })).toBe(true);
    editor.textContent = "x".repeat(100);
    fireEvent.keyUp(editor, { key: "a" });
    expect(screen.getByTestId("title-count").textContent).toBe("100/100");
    expect(fireEvent.keyDown(editor, { key: "b" })).toBe(false);
    expect(fireEvent.keyDown(editor, { key: "Backspace" })).toBe(true);
  });

  it("leaves the field on Enter, which stores the trimmed title without adding a line", async () => {
    const { talk, editor } = await openRecord();
    editor.focus();
    editor.textContent = "  Mijn praatje – Łódź ’25  ";
    expect(fireEvent.keyDown(editor, { key: "Enter" })).toBe(false);
    fireEvent.blur(editor);
    await waitFor(() => expect(library.get(talk.entry).title).toBe("Mijn praatje – Łódź ’25"));
    expect(notifyError).not.toHaveBeenCalled();
  });

  it("appends pasted text, keeps the first 100 characters and stores them", async () => {
    const { talk, editor } = await openRecord("x".repeat(90));
    const paste = new Event("paste", { bubbles: true, cancelable: true });
    paste.clipboardData = { getData: (type) => (type === "text/plain" ? "y".repeat(30) : "") };
    expect(editor.dispatchEvent(paste)).toBe(false);
    const expected = "x".repeat(90) + "y".repeat(10);
    expect(editor.textContent).toBe(expected);
    await waitFor(() => expect(library.get(talk.entry).title).toBe(expected));
  });

  // The storage refuses the title (it is full), or the disk under it has no room, where the storage
  // would take the title and lose it on its way to the disk.
  it.each([
    [
      "the full storage refuses",
      1e12,
      () => {
        for (let size = 1 << 20, n = 0; size >= 1; ) {
          try {
            localStorage.setItem(`filler.${n++}`, "x".repeat(size));
          } catch {
            size = Math.floor(size / 2);
          }
        }
      },
    ],
    ["the disk has no room for", 100 * 1024, () => {}],
  ])("says so when %s a title, and keeps the old one for the PDF", async (_, room, fill) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { talk, editor, calls } = await openRecord("talk.mp4", {}, room);
    // The settings panel stores the recordings folder at every page start; that write comes first.
    await waitFor(() => expect(localStorage.getItem("app.options.out_dir")).toBe("/home/me/Videos"));
    fill();
    editor.textContent = "Een veel langere titel dan de oude";
    fireEvent.blur(editor);
    await waitFor(() => expect(notifyError).toHaveBeenCalledWith(nl.toast.presentation.error));
    expect(stored(talk.entry).title).toBe("talk.mp4");
    fireEvent.click(screen.getByRole("button", { name: nl.buttons.exportPdf }));
    await waitFor(() => expect(calls.some((call) => call.command === "plugin:dialog|save")).toBe(true));
    expect(calls.find((call) => call.command === "plugin:dialog|save").args.defaultPath).toMatch(/^Feedback_talk\.mp4_/);
  });

  it("stores nothing for an emptied title and keeps the count shown", async () => {
    const { talk, editor } = await openRecord();
    fireEvent.click(editor);
    expect(screen.getByTestId("title-count").textContent).toBe("8/100");
    editor.textContent = "   ";
    fireEvent.keyUp(editor, { key: "Backspace" });
    editor.textContent = "";
    fireEvent.keyUp(editor, { key: "Backspace" });
    expect(screen.getByTestId("title-count").textContent).toBe("3/100");
    fireEvent.blur(editor);
    expect(stored(talk.entry).title).toBe("talk.mp4");
    expect(notifyError).not.toHaveBeenCalled();
  });

  it("keeps a new title in the record that a reflection stores next, and in the PDF's file name", async () => {
    const { talk, editor, calls } = await openRecord();
    editor.textContent = "Nieuwe titel";
    fireEvent.blur(editor);
    await waitFor(() => expect(stored(talk.entry).title).toBe("Nieuwe titel"));
    fireEvent.click(screen.getAllByTestId("feedback-card")[1].querySelector("button"));
    fireEvent.input(screen.getByRole("textbox", { name: nl.results.reflection.title }), {
      target: { value: "beter" },
    });
    await waitFor(() =>
      expect(stored(talk.entry)).toMatchObject({ title: "Nieuwe titel", reflection: { closed_position: "beter" } }),
    );
    fireEvent.click(screen.getByRole("button", { name: nl.buttons.exportPdf }));
    await waitFor(() => expect(calls.some((call) => call.command === "plugin:dialog|save")).toBe(true));
    const save = calls.find((call) => call.command === "plugin:dialog|save");
    expect(save.args.defaultPath).toMatch(/^Feedback_Nieuwe titel_\d{4}-\d{2}-\d{2}\.pdf$/);
  });
});

describe("saved-result page", () => {
  it.each([
    ["equal", "1.0.0", "1.0.0", false],
    ["different", "0.9.0", "1.0.0", true],
    ["absent", undefined, "1.0.0", true],
  ])("with the record's version %s shows the old-version bar: %s", async (_, recordVersion, running, bar) => {
    shell({ version: running });
    const talk = record("talk.mp4", at(10), { version: recordVersion });
    storeRecord(talk);
    renderAt(libraryResultsHref(talk.entry));
    await titleEditor();
    if (bar) expect((await screen.findByTestId("old-version")).textContent).toBe(nl.library.oldVersionWarning);
    else {
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(screen.queryByTestId("old-version")).toBeNull();
    }
  });

  it("shows the video with its time line and the stored reflections in the cards", async () => {
    shell();
    const talk = record("talk.mp4", at(10), { reflection: { closed_position: "al gedaan" } });
    storeRecord(talk);
    renderAt(libraryResultsHref(talk.entry));
    await titleEditor();
    const video = document.querySelector("video");
    expect(video.getAttribute("src")).toBe(window.__OV__.convertFileSrc("/videos/talk.mp4"));
    expect(screen.getByTestId("timeline")).toBeTruthy();
    expect(screen.queryByTestId("no-video")).toBeNull();
    const cards = screen.getAllByTestId("feedback-card");
    expect(cards.map((card) => card.dataset.pose)).toEqual(["crossing_legs", "closed_position"]);
    fireEvent.click(cards[1].querySelector("button"));
    expect(within(cards[1]).getByRole("textbox").value).toBe("al gedaan");
  });

  it("shows an empty page with the video-not-found line and the bar for a stale link", async () => {
    shell();
    storeRecord(record("talk.mp4", at(10)));
    renderAt(libraryResultsHref("gone.mp4-1"));
    expect((await titleEditor()).textContent).toBe("");
    expect(screen.queryAllByTestId("feedback-card")).toEqual([]);
    expect(screen.getByTestId("no-video").textContent).toContain(nl.noResultVideo.title);
    expect(await screen.findByTestId("old-version")).toBeTruthy();
  });

  it("exports the PDF with the library's file name and the stored reflections, then shows the path", async () => {
    const { calls } = shell({ chosen: "/home/me/Feedback.pdf" });
    const talk = record("talk.mp4", at(10), { reflection: { crossing_legs: "stevig" }, video_path: "" });
    storeRecord(talk);
    renderAt(libraryResultsHref(talk.entry));
    await titleEditor();
    expect(screen.getByTestId("no-video")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: nl.buttons.exportPdf }));
    const dialog = await screen.findByRole("dialog", { name: nl.modals.downloadSuccessTitle });
    expect(within(dialog).getByTestId("pdf-path").textContent).toBe("/home/me/Feedback.pdf");
    const save = calls.find((call) => call.command === "plugin:dialog|save");
    expect(save.args.defaultPath).toBe(`Feedback_talk.mp4_${new Date().toISOString().slice(0, 10)}.pdf`);
    const { args } = calls.find((call) => call.command === "generate_pdf");
    expect(args.duration).toBe("0 min 0 sec");
    expect(args.feedbackItems.map((item) => item.content.split("\n").at(-1))).toEqual([
      nl.resultspdf.reflection.NotFilledInPDF,
      "stevig",
    ]);
    fireEvent.click(within(dialog).getByRole("button", { name: nl.buttons.close }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("focuses the PDF dialog's button and closes the dialog on Escape, as every dialog does", async () => {
    shell({ chosen: "/home/me/Feedback.pdf" });
    const talk = record("talk.mp4", at(10));
    storeRecord(talk);
    renderAt(libraryResultsHref(talk.entry));
    await titleEditor();
    fireEvent.click(screen.getByRole("button", { name: nl.buttons.exportPdf }));
    const dialog = await screen.findByRole("dialog", { name: nl.modals.downloadSuccessTitle });
    const close = within(dialog).getByRole("button", { name: nl.buttons.close });
    expect(document.activeElement).toBe(close);
    fireEvent.keyDown(document.activeElement, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    ["a video", "/videos/talk.mp4", { video: "rounded" }],
    ["no video", "", { note: "grey box", infoOnFocus: true }],
  ])("draws the block of a record with %s in the library's look", async (_, videoPath, look) => {
    shell();
    const talk = record("talk.mp4", at(10), { video_path: videoPath });
    storeRecord(talk);
    renderAt(libraryResultsHref(talk.entry));
    await titleEditor();
    expect(videoBlockLook()).toEqual(look);
  });

  async function openPdfDialog() {
    shell({ chosen: "/home/me/Feedback.pdf" });
    const talk = record("talk.mp4", at(10));
    storeRecord(talk);
    renderAt(libraryResultsHref(talk.entry));
    await titleEditor();
    const exportButton = screen.getByRole("button", { name: nl.buttons.exportPdf });
    exportButton.focus();
    fireEvent.keyDown(exportButton, { key: "Enter" });
    const dialog = await screen.findByRole("dialog", { name: nl.modals.downloadSuccessTitle });
    return { exportButton, dialog, close: within(dialog).getByRole("button", { name: nl.buttons.close }) };
  }

  it("draws its PDF dialog with a grey border, the path in monospace and a full-width orange close bar", async () => {
    const { dialog } = await openPdfDialog();
    expect(pdfDialogLook(dialog, nl.buttons.close)).toEqual({ border: true, monospacePath: true, close: "orange bar" });
  });

  // Tab and Shift+Tab at the dialog's edges are kept from leaving it (Shift+Tab also as WebKitGTK
  // reports it: the key "Unidentified" with the code "Tab"), focus that strayed outside is brought back
  // in, and closing gives the focus back to the export button.
  it("keeps the focus inside the PDF dialog and gives it back to the export button", async () => {
    const { exportButton, dialog, close } = await openPdfDialog();
    expect(document.activeElement).toBe(close);
    expectFocusKeptOnItsButton({ dialog, button: close, outside: exportButton, opener: exportButton });
  });

  it("shows no dialog when the file dialog is cancelled", async () => {
    const { calls } = shell({ chosen: null });
    const talk = record("talk.mp4", at(10));
    storeRecord(talk);
    renderAt(libraryResultsHref(talk.entry));
    await titleEditor();
    fireEvent.keyDown(screen.getByRole("button", { name: nl.buttons.exportPdf }), { key: "Enter" });
    await waitFor(() => expect(calls.some((call) => call.command === "plugin:dialog|save")).toBe(true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(calls.some((call) => call.command === "generate_pdf")).toBe(false);
  });
});
