import { describe, expect, it } from "vitest";
import { dictionaries, translate } from "../src/i18n/index.jsx";
import { poses } from "../src/store/poses.js";
import given from "./fixtures/given-texts.json";
import { failureCodes } from "../src/failures.js";

// Every leaf key, a list element counting as one key of its own ("months.3").
function leafKeys(node, prefix = "") {
  return Object.entries(node).flatMap(([name, value]) => {
    const key = prefix ? `${prefix}.${name}` : name;
    return value !== null && typeof value === "object" ? leafKeys(value, key) : [[key, value]];
  });
}

const languages = Object.keys(dictionaries);
const keysOf = (language) => leafKeys(dictionaries[language]).map(([key]) => key);

// Keys that no page shows; their texts are our own, but they must exist in both languages.
const unshownKeys = [
  "options.camera",
  "buttons.openExplorer",
  "buttons.delete",
  "buttons.deleteGroup",
  "buttons.deleteFromGroup",
  "buttons.editGroup",
  "buttons.stopEdit",
  "buttons.hintNoVideo",
  "buttons.openVideo",
  "upload.camera.title",
  "upload.dragHere",
  "upload.chooseFile",
  "results.random.1",
  "results.random.2",
  "results.noHints",
  "results.buttons.uploadNewVideo",
  "loading.almostReady",
  "loading.remaining",
  ...Array.from({ length: 12 }, (_, month) => `months.${month}`),
  "library.title",
  "library.noTitle",
  "toast.presentation.success",
  "toast.presentation.error",
  "toast.presentation.close",
  "toast.presentation.alreadySaved",
  "toast.presentation.deleted",
  "toast.presentation.removed",
  "toast.library.error",
  "toast.group.deleted",
  "toast.group.doubleName",
];

// Keys of our own beyond the given ones, in both languages: one explanation per kind of failure the
// core names, and what a failed recording says instead.
const addedKeys = [
  "processing.failed",
  "processing.chooseOther",
  "processing.details",
  ...failureCodes.map((code) => `processing.reason.${code}`),
  "recording.failed",
  "recording.analysisFailed",
  "recording.again",
  "recording.noFrames",
];

describe("dictionaries", () => {
  it("are Dutch first, then English", () => {
    expect(languages).toEqual(["nl", "en"]);
  });

  it.each(languages)("%s holds the 186 given keys and the added ones, each a non-empty text", (language) => {
    const leaves = leafKeys(dictionaries[language]);
    expect(leaves).toHaveLength(186 + addedKeys.length);
    for (const key of addedKeys) expect(keysOf(language)).toContain(key);
    for (const [key, value] of leaves) {
      expect(typeof value, key).toBe("string");
      expect(value.length, key).toBeGreaterThan(0);
    }
  });

  it("hold exactly the same keys", () => {
    expect(new Set(keysOf("en"))).toEqual(new Set(keysOf("nl")));
  });

  it("hold the three lists with their lengths", () => {
    for (const language of languages) {
      const dict = dictionaries[language];
      expect(dict.results.random).toHaveLength(3);
      expect(dict.results.titles).toHaveLength(1);
      expect(dict.months).toHaveLength(12);
    }
  });

  it("hold the keys no page shows", () => {
    expect(unshownKeys).toHaveLength(41);
    for (const language of languages) {
      for (const key of unshownKeys) expect(keysOf(language), `${language} ${key}`).toContain(key);
    }
  });

  it.each(given.flatMap((row) => languages.filter((l) => row[l] !== null).map((l) => [l, row.key, row[l]])))(
    "%s %s reads exactly as given",
    (language, key, text) => {
      expect(translate(dictionaries, language, key)).toBe(text);
    },
  );

  // Our own texts write as the given ones do: English with "analyze" (as "Analyzing your video"), and
  // Dutch with the compound "opnamelocatie"; only the settings label keeps the given "Opname locatie".
  it.each([
    ["en", /\banalys(e|ed|es|ing)\b/i, []],
    ["nl", /opname locatie/i, ["options.recordingPath"]],
  ])("%s spells %s only in the given texts %j", (language, pattern, given) => {
    const found = leafKeys(dictionaries[language])
      .filter(([, value]) => pattern.test(value))
      .map(([key]) => key);
    expect(found).toEqual(given);
  });

  it("use placeholders only where a page fills them", () => {
    for (const language of languages) {
      const withPlaceholder = leafKeys(dictionaries[language])
        .filter(([, value]) => /\{[^}]*\}/.test(value))
        .map(([key]) => key);
      expect(withPlaceholder.sort()).toEqual(["options.lowDisk", "toast.upload.tooLong"]);
    }
  });

  it("give every pose a title and the texts of each grade, with no tip for a good grade", () => {
    for (const language of languages) {
      const feedback = dictionaries[language].feedback;
      for (const pose of poses) {
        const group = feedback[pose];
        expect(group.issue, `${language} ${pose}`).toBeTruthy();
        expect(Object.keys(group.feedback_positive).sort()).toEqual(["what", "why"]);
        expect(Object.keys(group.feedback_neutral).sort()).toEqual(["hint", "what", "why"]);
        expect(Object.keys(group.feedback_negative).sort()).toEqual(["hint", "what", "why"]);
      }
      expect(Object.keys(feedback).filter((name) => !poses.includes(name)).sort()).toEqual([
        "missing",
        "where",
        "why",
      ]);
    }
  });
});
