import { afterEach, describe, expect, it, vi } from "vitest";
import { dictionaries, translate } from "../src/i18n/index.jsx";
import {
  dutchDate,
  durationText,
  exportPdf,
  libraryPdfFileName,
  pdfItems,
  resultsPdfFileName,
} from "../src/pdf/exportPdf.js";
import { installFakeBridge } from "./fakeBridge.js";

const tIn = (language) => (key, params) => translate(dictionaries, language, key, params);
const t = tIn("nl");
const nl = dictionaries.nl;

const noReflection = "Er is voor dit onderdeel geen reflectie ingevuld.";
const content = (head, reflection) => `${head}\n\nJouw Reflectie:\n${reflection}`;

// A record as the results page leaves it: the core's items first, the filled-in poses after them in
// the order of the pose list, the switched-off pose moved out.
const prepared = {
  feedback: {
    empty: false,
    gestures_perc: 0.2,
    items: {
      closed_position: 2,
      delivered_gestures: 1,
      giving_the_back: 0,
      hands_touching_face: 0,
      crossing_legs: 0,
      bodyweight_one_leg: 0,
    },
    disabled: { hidden_hands: 0 },
  },
  detections: [],
  length: 10,
  title: "talk.mp4",
};

describe("PDF items", () => {
  it("follows the map order of feedback.items and leaves the switched-off poses out", () => {
    const reflections = { delivered_gestures: "Meer gebaren – €5 waard ✓", hidden_hands: "weg" };
    const items = pdfItems(prepared, (pose) => reflections[pose], t);
    expect(items.map((item) => item.title)).toEqual([
      nl.feedback.closed_position.issue,
      nl.feedback.delivered_gestures.issue,
      nl.feedback.giving_the_back.issue,
      nl.feedback.hands_touching_face.issue,
      nl.feedback.crossing_legs.issue,
      nl.feedback.bodyweight_one_leg.issue,
    ]);
    expect(items[0]).toEqual({
      title: "Gekruiste armen/handen samengevouwen",
      content: content("Let op: dit is een verbeterpunt.", noReflection),
      color: "rood",
    });
    expect(items[1].content).toBe(content("Dit kan nog iets beter.", "Meer gebaren – €5 waard ✓"));
  });

  it.each([
    [0, "Dit ging erg goed!", "groen"],
    [1, "Dit kan nog iets beter.", "geel"],
    [2, "Let op: dit is een verbeterpunt.", "rood"],
    [3, "", "grijs"],
    [-1, "", "grijs"],
    [null, "", "grijs"],
  ])("grade %j gives the head %j and the colour %s", (grade, head, color) => {
    const [item] = pdfItems({ feedback: { items: { hidden_hands: grade } } }, () => "", t);
    expect(item).toEqual({ title: "Verborgen handen", content: content(head, noReflection), color });
  });

  it.each([
    ["a typed text", "Volgende keer beter", "Volgende keer beter"],
    ["an empty text", "", noReflection],
    ["none", undefined, noReflection],
  ])("uses the reflection when it is %s", (_, reflection, shown) => {
    const [item] = pdfItems({ feedback: { items: { crossing_legs: 0 } } }, () => reflection, t);
    expect(item.content).toBe(content("Dit ging erg goed!", shown));
  });

  it("names a pose the dictionaries lack by its own name, and has no items without feedback", () => {
    expect(pdfItems({ feedback: { items: { raised_eyebrows: 1 } } }, () => "", t)[0].title).toBe("raised_eyebrows");
    expect(pdfItems({}, () => "", t)).toEqual([]);
  });

  it("uses the interface language for the texts", () => {
    const [item] = pdfItems({ feedback: { items: { crossing_legs: 2 } } }, () => "", tIn("en"));
    expect(item.content).toBe(
      `Note: this is a point for improvement.\n\nYour Reflection:\nNo reflection has been entered for this section.`,
    );
  });
});

describe("file names, date and duration", () => {
  it.each([
    ["2026-12-13T17:00:00Z", "", "Presentatie_Feedback_2026-12-13.pdf", "Feedback_Presentatie_2026-12-13.pdf"],
    ["2026-01-05T00:00:00Z", "talk.mp4", "Presentatie_Feedback_2026-01-05.pdf", "Feedback_talk.mp4_2026-01-05.pdf"],
    [
      "2025-03-09T23:59:59.999Z",
      "Bob’s talk – v2.mp4",
      "Presentatie_Feedback_2025-03-09.pdf",
      "Feedback_Bob’s talk – v2.mp4_2025-03-09.pdf",
    ],
    [
      "2024-02-29T12:00:00Z",
      "Wystąpienie Łukasza",
      "Presentatie_Feedback_2024-02-29.pdf",
      "Feedback_Wystąpienie Łukasza_2024-02-29.pdf",
    ],
  ])("at %s with title %j", (instant, title, results, library) => {
    const now = new Date(instant);
    expect(resultsPdfFileName(now)).toBe(results);
    expect(libraryPdfFileName(title, now)).toBe(library);
  });

  it.each([
    [new Date(2026, 0, 5, 9, 30), "5-1-2026"],
    [new Date(2026, 11, 13, 23, 59), "13-12-2026"],
    [new Date(2025, 9, 1, 0, 0), "1-10-2025"],
  ])("%s is written %s", (date, text) => {
    expect(dutchDate(date)).toBe(text);
  });

  it.each([
    [{ duration: 125.7 }, "2 min 5 sec"],
    [{ duration: 59.99 }, "0 min 59 sec"],
    [{ duration: 3600 }, "60 min 0 sec"],
    [{ duration: Number.NaN }, "0 min 0 sec"],
    [{ duration: Number.POSITIVE_INFINITY }, "0 min 0 sec"],
    [undefined, "0 min 0 sec"],
  ])("a video of %j lasts %s", (video, text) => {
    expect(durationText(video)).toBe(text);
  });
});

describe("exportPdf", () => {
  afterEach(() => vi.useRealTimers());

  function shell({ chosen = "/home/me/report.pdf", generate = ({ path }) => path } = {}) {
    return installFakeBridge({
      commands: { "plugin:dialog|save": () => chosen, generate_pdf: generate },
    });
  }

  const exportWith = (language = "nl", video = { duration: 75 }) =>
    exportPdf({
      record: prepared,
      reflectionFor: (pose) => ({ closed_position: "Armen los" })[pose],
      video,
      defaultFileName: "Presentatie_Feedback_2026-12-13.pdf",
      t: tIn(language),
    });

  it("asks for the file and passes the report's texts to generate_pdf", async () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 13, 10, 0), toFake: ["Date"] });
    const { calls } = shell();
    expect(await exportWith("en")).toBe("/home/me/report.pdf");
    expect(calls[0]).toEqual({
      command: "plugin:dialog|save",
      args: {
        defaultPath: "Presentatie_Feedback_2026-12-13.pdf",
        filters: [{ name: "PDF Documenten", extensions: ["pdf"] }],
      },
    });
    const { command, args } = calls[1];
    expect(command).toBe("generate_pdf");
    expect({ ...args, feedbackItems: args.feedbackItems.length }).toEqual({
      path: "/home/me/report.pdf",
      title: "Presentation Feedback",
      date: "13-12-2026",
      duration: "1 min 15 sec",
      feedbackItems: 6,
      dateLabel: "Date",
      durationLabel: "Video duration",
      reflectionLabel: "Your Reflection",
    });
    expect(args.feedbackItems[0].content).toBe(`Note: this is a point for improvement.\n\nYour Reflection:\nArmen los`);
  });

  it("stops without a command or a console line when the dialog is cancelled", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { calls } = shell({ chosen: null });
    expect(await exportWith()).toBeNull();
    expect(calls.map((call) => call.command)).toEqual(["plugin:dialog|save"]);
    expect(error).not.toHaveBeenCalled();
  });

  it.each([
    ["the command", () => shell({ generate: () => Promise.reject("wkhtmltopdf exited with code 1") })],
    ["the dialog", () => installFakeBridge({ commands: {} })],
  ])("answers null and writes the console line when %s fails", async (_, install) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    install();
    expect(await exportWith()).toBeNull();
    expect(error).toHaveBeenCalledTimes(1);
    expect(error.mock.calls[0][0]).toBe("Fout bij het genereren van de PDF:");
    expect(String(error.mock.calls[0][1])).toMatch(/wkhtmltopdf exited|not found/);
  });
});
