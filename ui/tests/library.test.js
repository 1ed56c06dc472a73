import { beforeEach, describe, expect, it, vi } from "vitest";
import { record, storedRecord } from "./records.js";

vi.mock("../src/navigation.js", () => ({ reloadPage: vi.fn(), loadPage: vi.fn() }));

const { library } = await import("../src/store/library.js");
const { reloadPage } = await import("../src/navigation.js");

// A value as earlier versions wrote it: the JSON text's characters as bytes.
const oldStyleValue = (record) => Buffer.from(JSON.stringify(record), "latin1").toString("base64");

const day = Date.UTC(2025, 2, 14);
const at = (hour) => day + hour * 3600 * 1000;

// Fills the storage to its quota so that the next write of a record is refused.
function fillStorage() {
  let size = 1 << 20;
  let n = 0;
  while (size >= 1) {
    try {
      localStorage.setItem(`filler.${n}`, "x".repeat(size));
      n++;
    } catch {
      size = Math.floor(size / 2);
    }
  }
}

beforeEach(() => {
  vi.mocked(reloadPage).mockClear();
});

describe("library.save", () => {
  it("stores the base64 of the record's JSON under its entry", () => {
    const talk = record("talk.mp4", at(10), { reflection: { closed_position: "café" } });
    expect(library.save(talk)).toBe(true);
    expect(storedRecord(talk.entry)).toEqual(talk);
    expect(library.get(talk.entry)).toEqual(talk);
  });

  it.each([[undefined], [""]])("refuses a record with entry %j and writes nothing", (entry) => {
    expect(library.save({ ...record("talk.mp4", at(10)), entry })).toBe(false);
    expect(localStorage.length).toBe(0);
  });

  it("replaces a stored record whole", () => {
    const talk = record("talk.mp4", at(10));
    library.save(talk);
    library.save({ ...talk, title: "renamed" });
    expect(library.get(talk.entry).title).toBe("renamed");
    expect(library.get()).toHaveLength(1);
  });

  it("answers false when the storage is full, and does not throw", () => {
    fillStorage();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const talk = record("talk.mp4", at(10));
    expect(library.save(talk)).toBe(false);
    expect(storedRecord(talk.entry)).toBeNull();
  });

  it("answers false for a record without a JSON form", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const talk = record("talk.mp4", at(10), { length: 10n });
    expect(library.save(talk)).toBe(false);
    expect(localStorage.length).toBe(0);
  });
});

describe("library storage keeps every character", () => {
  // Titles, paths and reflections with characters beyond U+00FF: a curly apostrophe and an en dash in
  // a file name, Polish, Greek, the euro sign, a check mark, a character outside the BMP.
  const texts = [
    ["curly apostrophe and en dash", "Bob’s talk – v2.mp4"],
    ["Polish", "Łódź, małe źdźbło"],
    ["euro sign", "Kosten: €12,50"],
    ["Greek", "Καλημέρα κόσμε"],
    ["check mark and emoji", "klaar ✓ 🎤"],
    ["Latin-1 only", "café naïve"],
    ["ASCII", "plain talk"],
  ];

  it.each(texts)("a new value with %s reads back as written", (_, text) => {
    const talk = record(`${text}.mp4`, at(10), { reflection: { hidden_hands: text } });
    expect(library.save(talk)).toBe(true);
    expect(storedRecord(talk.entry)).toEqual(talk);
    expect(library.get(talk.entry)).toEqual(talk);
    expect(library.get()).toEqual([talk]);
  });

  it.each([
    ["ASCII", "plain talk"],
    ["Latin-1 letters", "café naïve, Grüße"],
    ["Latin-1 signs", "½ × ± ©"],
  ])("an old byte-by-byte value with %s still reads", (_, text) => {
    const talk = record(`${text}.mp4`, at(10), { reflection: { hidden_hands: text } });
    localStorage.setItem(`app.library.${talk.entry}`, oldStyleValue(talk));
    expect(library.get(talk.entry)).toEqual(talk);
    expect(library.get()).toEqual([talk]);
  });

  it("changeTitle keeps a title with ’ and ł and the record's other texts", () => {
    const talk = record("Bob’s talk – v2.mp4", at(10), { reflection: { closed_position: "€ Καλημέρα" } });
    library.save(talk);
    expect(library.changeTitle([talk.entry], "Wystąpienie Bob’a – łódź", "video")).toBe(true);
    expect(storedRecord(talk.entry)).toEqual({ ...talk, title: "Wystąpienie Bob’a – łódź" });
  });
});

describe("library.get", () => {
  it("answers an empty list for an empty library", () => {
    expect(library.get()).toEqual([]);
  });

  it("answers every record, latest first", () => {
    for (const hour of [10, 12, 11]) library.save(record(`talk${hour}.mp4`, at(hour)));
    localStorage.setItem("app.options.out_dir", "/videos");
    expect(library.get().map((r) => r.date)).toEqual([at(12), at(11), at(10)]);
  });

  it("answers every record for an entry that is not stored", () => {
    library.save(record("a.mp4", at(10)));
    library.save(record("b.mp4", at(11)));
    expect(library.get("gone.mp4-1").map((r) => r.title)).toEqual(["b.mp4", "a.mp4"]);
  });

  it("finds an entry with spaces", () => {
    const talk = record("my talk.mp4", at(9));
    library.save(talk);
    library.save(record("other.mp4", at(10)));
    expect(library.get("my talk.mp4-" + at(9)).title).toBe("my talk.mp4");
  });

  it("skips a value that is not a record instead of losing the library", () => {
    library.save(record("a.mp4", at(10)));
    localStorage.setItem("app.library.broken", "not base64 json");
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(library.get().map((r) => r.title)).toEqual(["a.mp4"]);
  });
});

describe("library.remove", () => {
  it("deletes the entry and reloads the page", () => {
    const a = record("a.mp4", at(10));
    library.save(a);
    library.save(record("b.mp4", at(11)));
    library.remove(a.entry);
    expect(storedRecord(a.entry)).toBeNull();
    expect(library.get().map((r) => r.title)).toEqual(["b.mp4"]);
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });
});

describe("library list operations", () => {
  it("changeTitle sets the title, or the group for kind group", () => {
    const a = record("a.mp4", at(10));
    const b = record("b.mp4", at(11));
    library.save(a);
    library.save(b);
    expect(library.changeTitle([a.entry], "Pitch", "video")).toBe(true);
    expect(library.changeTitle([a.entry, b.entry], "Week 1", "group")).toBe(true);
    expect(storedRecord(a.entry)).toMatchObject({ title: "Pitch", group: "Week 1" });
    expect(storedRecord(b.entry)).toMatchObject({ title: "b.mp4", group: "Week 1" });
  });

  it("changeTitle answers false for an entry that is not stored and stores nothing for it", () => {
    const a = record("a.mp4", at(10));
    library.save(a);
    expect(library.changeTitle(["gone-1", a.entry], "Pitch", "title")).toBe(false);
    expect(storedRecord("gone-1")).toBeNull();
    expect(storedRecord(a.entry).title).toBe("Pitch");
  });

  it("makeGroup and removeGroup set the group on the given records and store them", () => {
    const records = [record("a.mp4", at(10)), record("b.mp4", at(11))];
    expect(library.makeGroup(records, "Week 1")).toBe(true);
    expect(records.map((r) => storedRecord(r.entry).group)).toEqual(["Week 1", "Week 1"]);
    expect(library.removeGroup(records)).toBe(true);
    expect(records.map((r) => storedRecord(r.entry).group)).toEqual(["no-group", "no-group"]);
  });

  it("answers false on a full storage and goes on with the other records", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const small = record("a.mp4", at(10));
    library.save(small);
    fillStorage();
    // The new record finds no room; the stored one still fits in place of its old, longer value.
    const large = record("b.mp4", at(11), { title: "b".repeat(2000) });
    expect(library.makeGroup([large, small], "Week 1")).toBe(false);
    expect(storedRecord(large.entry)).toBeNull();
    expect(storedRecord(small.entry).group).toBe("Week 1");
  });
});
