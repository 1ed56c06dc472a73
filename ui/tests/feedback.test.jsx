import { fireEvent, render, screen, waitFor, within } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider, useI18n } from "../src/i18n/index.jsx";
import nl from "../src/i18n/nl.js";
import en from "../src/i18n/en.js";
import { installFakeBridge } from "./fakeBridge.js";
import { cardRecord as record, storedRecord as stored } from "./records.js";

vi.mock("../src/toasts.js", () => ({ notify: vi.fn(), notifySuccess: vi.fn(), notifyError: vi.fn() }));

const { notifyError, notifySuccess } = await import("../src/toasts.js");
const { default: FeedbackRenderer, orderedItems } = await import(
  "../src/components/feedback/FeedbackRenderer.jsx"
);
const { default: DetectionTimeline, timelineSegments, playheadFraction } = await import(
  "../src/components/feedback/DetectionTimeline.jsx"
);
const { gestureTextKey } = await import("../src/components/feedback/GestureBar.jsx");

// Answers setLanguage, which switches the language while the cards are shown.
function renderCards(presentation, { language = "nl", onReflectionChange } = {}) {
  let i18n;
  const Language = () => {
    i18n = useI18n();
    return null;
  };
  render(() => (
    <I18nProvider fallbackLang={language}>
      <Language />
      <FeedbackRenderer presentation={presentation} onReflectionChange={onReflectionChange} />
    </I18nProvider>
  ));
  return { setLanguage: (id) => i18n.setLanguage(id) };
}

const cards = () => screen.getAllByTestId("feedback-card");
const card = (pose) => cards().find((element) => element.dataset.pose === pose);
const openCard = (pose) => fireEvent.click(within(card(pose)).getAllByRole("button")[0]);

beforeEach(() => {
  vi.mocked(notifyError).mockClear();
  vi.mocked(notifySuccess).mockClear();
  installFakeBridge({ commands: { "plugin:storage|room": () => 1e12 } });
});

describe("card order", () => {
  it.each([
    [
      { closed_position: 2, delivered_gestures: 0, giving_the_back: 1, hidden_hands: 0 },
      ["delivered_gestures", "hidden_hands", "giving_the_back", "closed_position"],
    ],
    [{ crossing_legs: 1, hidden_hands: 1, closed_position: 1 }, ["crossing_legs", "hidden_hands", "closed_position"]],
    [{ a: 2, b: 5, c: 0, d: -1 }, ["d", "c", "a", "b"]],
    [{}, []],
    [undefined, []],
  ])("items %j give %j", (items, expected) => {
    expect(orderedItems(items).map(([pose]) => pose)).toEqual(expected);
  });

  it("draws one card per item in that order, and the switched-off poses only in the fold-out", () => {
    const presentation = record({
      items: { closed_position: 2, delivered_gestures: 0, giving_the_back: 1, hidden_hands: 0 },
      disabled: { crossing_legs: 2, bodyweight_one_leg: 0 },
    });
    renderCards(presentation);
    expect(cards().map((element) => element.dataset.pose)).toEqual([
      "delivered_gestures",
      "hidden_hands",
      "giving_the_back",
      "closed_position",
    ]);
    const fold = screen.getByRole("button", { name: "Uitgeschakelde houdingen" });
    expect(fold.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(fold);
    const disabledCards = cards().slice(4);
    expect(disabledCards.map((element) => element.dataset.pose)).toEqual(["crossing_legs", "bodyweight_one_leg"]);
    expect(disabledCards.every((element) => element.className.includes("brightness-90"))).toBe(true);
    expect(cards()[0].className).not.toContain("brightness-90");
    fireEvent.click(fold);
    expect(cards()).toHaveLength(4);
  });

  it("shows no cards and no fold-out for a record without feedback", () => {
    renderCards({ entry: "x" });
    expect(screen.queryAllByTestId("feedback-card")).toEqual([]);
    expect(screen.queryByRole("button")).toBeNull();
  });
});

describe("card texts", () => {
  it.each([
    ["nl", 0, "feedback_positive", "#22c55e"],
    ["nl", 1, "feedback_neutral", "#fde047"],
    ["en", 2, "feedback_negative", "#fb8500"],
  ])("in %s grade %i uses the %s texts and its colour", (language, grade, variant, colour) => {
    const dictionary = language === "nl" ? nl : en;
    renderCards(record({ items: { hidden_hands: grade } }), { language });
    const texts = dictionary.feedback.hidden_hands;
    const view = within(card("hidden_hands"));
    expect(view.getByText(texts.issue)).toBeTruthy();
    expect(view.getByText(texts[variant].what)).toBeTruthy();
    expect(view.getByTestId("grade-dot").style.backgroundColor).toBe(
      { "#22c55e": "rgb(34, 197, 94)", "#fde047": "rgb(253, 224, 71)", "#fb8500": "rgb(251, 133, 0)" }[colour],
    );
    expect(view.queryByText(texts[variant].why)).toBeNull();
    openCard("hidden_hands");
    expect(view.getByText(texts[variant].why)).toBeTruthy();
    expect(view.getByText(dictionary.feedback.why)).toBeTruthy();
    if (grade === 0) expect(view.queryByTestId("card-tip")).toBeNull();
    else expect(within(view.getByTestId("card-tip")).getByText(texts[variant].hint)).toBeTruthy();
  });

  it("opens and closes on a click on the card but not on a click in the opened part", () => {
    renderCards(record({ items: { hidden_hands: 1 } }));
    const view = within(card("hidden_hands"));
    const chevron = view.getByTestId("card-chevron");
    expect(chevron.getAttribute("class")).toContain("rotate-180");
    fireEvent.click(card("hidden_hands"));
    expect(chevron.getAttribute("class")).not.toContain("rotate-180");
    fireEvent.click(view.getByRole("textbox"));
    fireEvent.click(view.getByTestId("card-tip"));
    expect(view.getByTestId("card-details")).toBeTruthy();
    fireEvent.click(card("hidden_hands"));
    expect(view.queryByTestId("card-details")).toBeNull();
  });

  it("shows the missing texts for a pose the dictionaries lack, and its chevron does not turn", () => {
    renderCards(record({ items: { raised_eyebrows: 1 } }));
    const view = within(card("raised_eyebrows"));
    expect(view.getByText(nl.feedback.missing.issue)).toBeTruthy();
    expect(view.getByText(nl.feedback.missing.what)).toBeTruthy();
    openCard("raised_eyebrows");
    expect(view.getByTestId("card-details")).toBeTruthy();
    expect(view.getByTestId("card-chevron").getAttribute("class")).toContain("rotate-180");
    expect(view.getByTestId("card-tip").textContent.trim()).toBe("Tip!");
  });

  it("takes the stored language over the web view's", () => {
    const presentation = record({ items: { crossing_legs: 0 } });
    localStorage.setItem("app.language", "en");
    renderCards(presentation, { language: "nl" });
    expect(within(card("crossing_legs")).getByText(en.feedback.crossing_legs.issue)).toBeTruthy();
  });

  it("follows a language switch while the cards are shown, the opened texts included", () => {
    const { setLanguage } = renderCards(record({ items: { crossing_legs: 2 } }));
    openCard("crossing_legs");
    const view = within(card("crossing_legs"));
    expect(view.getByText(nl.feedback.crossing_legs.issue)).toBeTruthy();
    expect(view.getByText(nl.feedback.crossing_legs.feedback_negative.hint)).toBeTruthy();
    setLanguage("en");
    expect(view.getByText(en.feedback.crossing_legs.issue)).toBeTruthy();
    expect(view.getByText(en.feedback.crossing_legs.feedback_negative.hint)).toBeTruthy();
    expect(view.getByText(en.results.reflection.title)).toBeTruthy();
    expect(view.queryByText(nl.feedback.crossing_legs.issue)).toBeNull();
  });
});

describe("gesture text bands", () => {
  it.each([
    [0.0001, "little"],
    [0.05, "little"],
    [0.1599, "little"],
    [0.16, "perfect"],
    [0.25, "perfect"],
    [0.32, "perfect"],
    [0.3201, "much"],
    [1, "much"],
  ])("share %f reads %s", (share, band) => {
    expect(gestureTextKey(share)).toBe(`feedback.delivered_gestures.${band}`);
  });

  it.each([
    [0.16, nl.feedback.delivered_gestures.perfect, "16%"],
    [0.05, nl.feedback.delivered_gestures.little, "5%"],
    [0.5, nl.feedback.delivered_gestures.much, "50%"],
  ])("the gesture card with share %f shows its band's text and the marker at %s", (share, text, at) => {
    renderCards(record({ gestures_perc: share, items: { delivered_gestures: 1 } }));
    openCard("delivered_gestures");
    const view = within(card("delivered_gestures"));
    expect(view.getByText(nl.feedback.where)).toBeTruthy();
    expect(view.getByText(text)).toBeTruthy();
    expect(view.getByTestId("gesture-marker").style.left).toBe(at);
  });

  it.each([[0], [null]])("with share %j the gesture section is not shown", (share) => {
    renderCards(record({ gestures_perc: share, items: { delivered_gestures: 2, hidden_hands: 1 } }));
    openCard("delivered_gestures");
    openCard("hidden_hands");
    expect(screen.queryByTestId("gesture-bar")).toBeNull();
    expect(screen.queryByText(nl.feedback.where)).toBeNull();
    expect(within(card("delivered_gestures")).getByText(nl.feedback.why)).toBeTruthy();
  });

  it("draws the section only on the gesture card", () => {
    renderCards(record({ gestures_perc: 0.2, items: { delivered_gestures: 0, hidden_hands: 1 } }));
    openCard("hidden_hands");
    expect(screen.queryByTestId("gesture-bar")).toBeNull();
    openCard("delivered_gestures");
    expect(within(card("delivered_gestures")).getByTestId("gesture-bar")).toBeTruthy();
  });
});

// Fills the storage to its quota so that a record that grows can no longer be written.
function fillStorage() {
  for (let size = 1 << 20, n = 0; size >= 1; ) {
    try {
      localStorage.setItem(`filler.${n++}`, "x".repeat(size));
    } catch {
      size = Math.floor(size / 2);
    }
  }
}

describe("reflections", () => {
  it("keeps the text exactly as typed in the record and reports it on every input", () => {
    const presentation = record({ items: { hidden_hands: 1 } }, { reflection: undefined });
    const changes = [];
    renderCards(presentation, { onReflectionChange: (pose, text) => changes.push([pose, text]) });
    openCard("hidden_hands");
    const area = within(card("hidden_hands")).getByRole("textbox", { name: "Jouw reflectie" });
    expect(area.placeholder).toBe(nl.results.reflection.description);
    const typed = "café ✓ – Bob’s 😀 €";
    fireEvent.input(area, { target: { value: typed } });
    expect(presentation.reflection).toEqual({ hidden_hands: typed });
    expect(changes).toEqual([["hidden_hands", typed]]);
    expect(area.value).toBe(typed);
    expect(stored(presentation.entry)).toBeNull();
  });

  it("stores the whole record when a reflection is committed, and says so", async () => {
    const presentation = record({ items: { hidden_hands: 1, crossing_legs: 0 } });
    renderCards(presentation);
    openCard("hidden_hands");
    const area = within(card("hidden_hands")).getByRole("textbox");
    const typed = "Handen uit de zakken – café ✓ €5 😀 Łódź";
    fireEvent.input(area, { target: { value: typed } });
    expect(notifySuccess).not.toHaveBeenCalled();
    fireEvent.change(area);
    await waitFor(() => expect(notifySuccess).toHaveBeenCalledWith(nl.results.reflection.saved));
    expect(stored(presentation.entry)).toEqual(presentation);
    expect(presentation.reflection).toEqual({ hidden_hands: typed });
    expect(notifyError).not.toHaveBeenCalled();
  });

  it("shows an error toast when the full storage refuses the committed reflection", async () => {
    const presentation = record({ items: { hidden_hands: 1 } });
    renderCards(presentation);
    fillStorage();
    openCard("hidden_hands");
    const area = within(card("hidden_hands")).getByRole("textbox");
    fireEvent.input(area, { target: { value: "x".repeat(2000) } });
    fireEvent.change(area);
    await waitFor(() => expect(notifyError).toHaveBeenCalledWith(nl.toast.presentation.error));
    expect(notifySuccess).not.toHaveBeenCalled();
    expect(presentation.reflection.hidden_hands).toHaveLength(2000);
  });

  it("shows an error toast and stores nothing when the disk under the storage has no room", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    installFakeBridge({ commands: { "plugin:storage|room": () => 64 * 1024 } });
    const presentation = record({ items: { hidden_hands: 1 } });
    renderCards(presentation);
    openCard("hidden_hands");
    const area = within(card("hidden_hands")).getByRole("textbox");
    fireEvent.input(area, { target: { value: "geen plaats" } });
    fireEvent.change(area);
    await waitFor(() => expect(notifyError).toHaveBeenCalledWith(nl.toast.presentation.error));
    expect(notifySuccess).not.toHaveBeenCalled();
    expect(stored(presentation.entry)).toBeNull();
  });

  it("fills the text area from the record", () => {
    renderCards(record({ items: { hidden_hands: 1 } }, { reflection: { hidden_hands: "al gedaan" } }));
    openCard("hidden_hands");
    expect(within(card("hidden_hands")).getByRole("textbox").value).toBe("al gedaan");
  });

  it("shows an error toast and no success when the record cannot be stored", async () => {
    const presentation = record({ items: { hidden_hands: 1 } }, { entry: "" });
    renderCards(presentation);
    openCard("hidden_hands");
    const area = within(card("hidden_hands")).getByRole("textbox");
    fireEvent.input(area, { target: { value: "niet bewaard" } });
    fireEvent.change(area);
    await waitFor(() => expect(notifyError).toHaveBeenCalledWith(nl.toast.presentation.error));
    expect(notifySuccess).not.toHaveBeenCalled();
    expect(presentation.reflection.hidden_hands).toBe("niet bewaard");
  });
});

describe("time-line geometry", () => {
  const segmentsOf = (detections, extra = {}) =>
    timelineSegments(record(extra.feedback, { length: 100, detections, ...extra.record }));

  it.each([
    ["fills the bar", { pose: "hidden_hands", start: 0, len: 100 }, 0, 1, "top", "0.5rem 0.5rem 0.5rem 0.5rem"],
    ["starts at 0", { pose: "crossing_legs", start: 0, len: 10 }, 0, 0.1, "bottom", "0.5rem 0 0 0.5rem"],
    ["ends at 99 %", { pose: "closed_position", start: 50, len: 49 }, 0.5, 0.49, "top", "0 0.5rem 0.5rem 0"],
    ["ends just before 99 %", { pose: "giving_the_back", start: 50, len: 48 }, 0.5, 0.48, "top", "2px"],
    ["lies inside", { pose: "bodyweight_one_leg", start: 20, len: 5 }, 0.2, 0.05, "bottom", "2px"],
    ["is a lower-body pose", { pose: "feet_not_neutral", start: 99, len: 1 }, 0.99, 0.01, "bottom", "0 0.5rem 0.5rem 0"],
    // The core closes a detection one frame past the end when the last window still matches 4 of 5.
    ["runs one frame past the end", { pose: "hidden_hands", start: 96, len: 5 }, 0.96, 0.04, "top", "0 0.5rem 0.5rem 0"],
    ["covers the record and one more", { pose: "crossing_legs", start: 0, len: 101 }, 0, 1, "bottom", "0.5rem 0.5rem 0.5rem 0.5rem"],
  ])("a detection that %s", (_, detection, position, share, row, radius) => {
    expect(segmentsOf([detection])).toEqual([{ pose: detection.pose, position, share, row, radius }]);
  });

  // A segment without width would still be a button that Tab stops at, 0 pixels wide.
  it.each([
    ["starts past the end", { pose: "closed_position", start: 105, len: 5 }],
    ["starts at the end", { pose: "hidden_hands", start: 100, len: 5 }],
    ["has no frames", { pose: "crossing_legs", start: 20, len: 0 }],
  ])("a detection that %s gets no segment", (_, detection) => {
    expect(segmentsOf([detection, { pose: "giving_the_back", start: 10, len: 5 }]).map((s) => s.pose)).toEqual([
      "giving_the_back",
    ]);
  });

  it("hides switched-off poses whatever their grade, and gestures, keeping the record's order", () => {
    const detections = [
      { pose: "hidden_hands", start: 40, len: 10 },
      { pose: "crossing_legs", start: 0, len: 10 },
      { pose: "delivered_gestures", start: 10, len: 10 },
      { pose: "closed_position", start: 60, len: 10 },
      { pose: "giving_the_back", start: 20, len: 10 },
    ];
    const poses = segmentsOf(detections, { feedback: { disabled: { closed_position: 0, giving_the_back: 2 } } });
    expect(poses.map((segment) => segment.pose)).toEqual(["hidden_hands", "crossing_legs"]);
  });

  it.each([
    ["length 0", { length: 0, detections: [{ pose: "hidden_hands", start: 0, len: 0 }] }],
    ["no detections", { detections: undefined }],
  ])("draws nothing for a record with %s", (_, extra) => {
    expect(timelineSegments(record({}, extra))).toEqual([]);
  });

  it.each([
    [0, 100, 0],
    [25, 100, 0.25],
    [3, Number.NaN, 0],
    [0, 0, 0],
  ])("the playhead for time %f of %f sits at %f", (time, duration, fraction) => {
    expect(playheadFraction(time, duration)).toBe(fraction);
  });
});

describe("detection time line", () => {
  function fakeVideo(duration) {
    const video = document.createElement("video");
    Object.defineProperty(video, "duration", { value: duration, configurable: true });
    let time = 0;
    Object.defineProperty(video, "currentTime", {
      get: () => time,
      set: (value) => {
        time = value;
      },
    });
    return video;
  }

  const presentation = record(
    { items: { hidden_hands: 2, crossing_legs: 0 } },
    {
      length: 200,
      detections: [
        { pose: "hidden_hands", start: 50, len: 50 },
        { pose: "crossing_legs", start: 0, len: 20 },
        { pose: "feet_neutral", start: 100, len: 100 },
        // One frame past the record's end: nothing of it lies on the bar.
        { pose: "closed_position", start: 201, len: 5 },
      ],
    },
  );

  function renderTimeline(video) {
    render(() => (
      <I18nProvider fallbackLang="nl">
        <DetectionTimeline video={video()} results={presentation} />
      </I18nProvider>
    ));
    return Object.fromEntries(screen.getAllByTestId("timeline-segment").map((s) => [s.dataset.pose, s]));
  }

  it("takes the record as its results and draws a button only for what lies on the bar", () => {
    const segments = renderTimeline(() => undefined);
    expect(Object.keys(segments)).toEqual(["hidden_hands", "crossing_legs", "feet_neutral"]);
    expect(screen.getByTestId("timeline").querySelectorAll("button")).toHaveLength(3);
  });

  it("places segments in their rows with the pose's title and grade colour in the tooltip", () => {
    const segments = renderTimeline(() => undefined);
    const hands = segments.hidden_hands;
    expect([hands.style.left, hands.style.width, hands.className.includes("top-1")]).toEqual(["25%", "25%", true]);
    expect(segments.crossing_legs.className).toContain("bottom-1");
    expect(segments.crossing_legs.className).toContain("bg-orange");
    expect(hands.getAttribute("aria-label")).toBe(nl.feedback.hidden_hands.issue);
    const tip = within(hands).getByRole("tooltip");
    expect(tip.textContent).toBe(nl.feedback.hidden_hands.issue);
    expect(within(tip).getByTestId("tooltip-dot").style.backgroundColor).toBe("rgb(251, 133, 0)");
    expect(within(segments.feet_neutral).getByTestId("tooltip-dot").style.backgroundColor).toBe(
      "",
    );
  });

  it("seeks the video on a click, follows it with the playhead, and waits for the video element", () => {
    const [video, setVideo] = createSignal();
    const segments = renderTimeline(video);
    const playhead = screen.getByTestId("playhead");
    expect(playhead.style.left).toBe("0%");
    fireEvent.click(segments.hidden_hands);

    const unknown = fakeVideo(Number.NaN);
    setVideo(unknown);
    fireEvent.click(segments.hidden_hands);
    expect(unknown.currentTime).toBe(0);

    const element = fakeVideo(80);
    setVideo(element);
    fireEvent.click(segments.hidden_hands);
    expect(element.currentTime).toBe(20);
    fireEvent(element, new Event("timeupdate"));
    expect(playhead.style.left).toBe("25%");
    element.currentTime = 60;
    fireEvent(element, new Event("timeupdate"));
    expect(playhead.style.left).toBe("75%");

    // The old element no longer drives the playhead.
    unknown.currentTime = 1;
    Object.defineProperty(unknown, "duration", { value: 2 });
    fireEvent(unknown, new Event("timeupdate"));
    expect(playhead.style.left).toBe("75%");
  });
});
