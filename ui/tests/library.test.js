import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "./fakeBridge.js";
import { record, storedRecord } from "./records.js";

vi.mock("../src/navigation.js", () => ({ reloadPage: vi.fn(), loadPage: vi.fn() }));

const { library, roomNeeded } = await import("../src/store/library.js");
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

// The bytes the shell reports as left on the storage's disk: plenty unless a test says otherwise; an
// Error makes the shell fail to tell.
let room;
let shell;

beforeEach(() => {
  vi.mocked(reloadPage).mockClear();
  room = 1e12;
  shell = installFakeBridge({
    commands: {
      "plugin:storage|room": () => {
        if (room instanceof Error) throw room.message;
        return room;
      },
    },
  });
});

// The room the library asks for the record as it will be stored.
const roomFor = (talk) =>
  roomNeeded(`app.library.${talk.entry}`, Buffer.from(JSON.stringify(talk)).toString("base64"));

describe("library writers on a disk without room", () => {
  // The storage would take the value and lose it on its way to the full disk: it is not stored at all,
  // and every writer answers false for it. Each writer asks the disk right before it writes.
  const writers = [
    ["save", (talk) => library.save(talk), (talk) => talk],
    ["changeTitle", (talk) => library.changeTitle([talk.entry], "Pitch", "video"), (talk) => ({ ...talk, title: "Pitch" })],
    ["makeGroup", (talk) => library.makeGroup([talk], "Week 1"), (talk) => ({ ...talk, group: "Week 1" })],
    ["removeGroup", (talk) => library.removeGroup([talk]), (talk) => ({ ...talk, group: "no-group" })],
  ];

  it.each(writers)("%s stores nothing and answers false one byte short of the room", async (_, write, changed) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const talk = record("talk.mp4", at(10), { group: "Week 0" });
    await library.save(talk);
    const before = localStorage.getItem(`app.library.${talk.entry}`);
    const asked = shell.calls.length;
    room = roomFor(changed(talk)) - 1;
    expect(await write(talk)).toBe(false);
    expect(localStorage.getItem(`app.library.${talk.entry}`)).toBe(before);
    expect(shell.calls.slice(asked).map((call) => call.command)).toEqual(["plugin:storage|room"]);
    room += 1;
    expect(await write(talk)).toBe(true);
    expect(storedRecord(talk.entry)).toEqual(changed(talk));
  });

  it("needs room for the whole value, not only for what it adds to the stored one", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const talk = record("talk.mp4", at(10), { reflection: { hidden_hands: "x".repeat(5000) } });
    await library.save(talk);
    room = roomFor(talk) - 1;
    expect(await library.save(talk)).toBe(false);
  });

  it("stores as before where the shell cannot tell the room", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    room = new Error("cannot read the free space");
    const talk = record("talk.mp4", at(10));
    expect(await library.save(talk)).toBe(true);
    expect(storedRecord(talk.entry)).toEqual(talk);
  });
});

describe("library.save", () => {
  it("stores the base64 of the record's JSON under its entry", async () => {
    const talk = record("talk.mp4", at(10), { reflection: { closed_position: "café" } });
    expect(await library.save(talk)).toBe(true);
    expect(storedRecord(talk.entry)).toEqual(talk);
    expect(library.get(talk.entry)).toEqual(talk);
  });

  it.each([[undefined], [""]])("refuses a record with entry %j and writes nothing", async (entry) => {
    expect(await library.save({ ...record("talk.mp4", at(10)), entry })).toBe(false);
    expect(localStorage.length).toBe(0);
  });

  it("replaces a stored record whole", async () => {
    const talk = record("talk.mp4", at(10));
    await library.save(talk);
    await library.save({ ...talk, title: "renamed" });
    expect(library.get(talk.entry).title).toBe("renamed");
    expect(library.get()).toHaveLength(1);
  });

  it("answers false when the storage is full, and does not throw", async () => {
    fillStorage();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const talk = record("talk.mp4", at(10));
    expect(await library.save(talk)).toBe(false);
    expect(storedRecord(talk.entry)).toBeNull();
  });

  it("answers false for a record without a JSON form", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const talk = record("talk.mp4", at(10), { length: 10n });
    expect(await library.save(talk)).toBe(false);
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

  it.each(texts)("a new value with %s reads back as written", async (_, text) => {
    const talk = record(`${text}.mp4`, at(10), { reflection: { hidden_hands: text } });
    expect(await library.save(talk)).toBe(true);
    expect(storedRecord(talk.entry)).toEqual(talk);
    expect(library.get(talk.entry)).toEqual(talk);
    expect(library.get()).toEqual([talk]);
  });

  it.each([
    ["ASCII", "plain talk"],
    ["Latin-1 letters", "café naïve, Grüße"],
    ["Latin-1 signs", "½ × ± ©"],
  ])("an old byte-by-byte value with %s still reads", async (_, text) => {
    const talk = record(`${text}.mp4`, at(10), { reflection: { hidden_hands: text } });
    localStorage.setItem(`app.library.${talk.entry}`, oldStyleValue(talk));
    expect(library.get(talk.entry)).toEqual(talk);
    expect(library.get()).toEqual([talk]);
  });

  it("changeTitle keeps a title with ’ and ł and the record's other texts", async () => {
    const talk = record("Bob’s talk – v2.mp4", at(10), { reflection: { closed_position: "€ Καλημέρα" } });
    await library.save(talk);
    expect(await library.changeTitle([talk.entry], "Wystąpienie Bob’a – łódź", "video")).toBe(true);
    expect(storedRecord(talk.entry)).toEqual({ ...talk, title: "Wystąpienie Bob’a – łódź" });
  });
});

describe("library.get", () => {
  it("answers an empty list for an empty library", async () => {
    expect(library.get()).toEqual([]);
  });

  it("answers every record, latest first", async () => {
    for (const hour of [10, 12, 11]) await library.save(record(`talk${hour}.mp4`, at(hour)));
    localStorage.setItem("app.options.out_dir", "/videos");
    expect(library.get().map((r) => r.date)).toEqual([at(12), at(11), at(10)]);
  });

  it("answers every record for an entry that is not stored", async () => {
    await library.save(record("a.mp4", at(10)));
    await library.save(record("b.mp4", at(11)));
    expect(library.get("gone.mp4-1").map((r) => r.title)).toEqual(["b.mp4", "a.mp4"]);
  });

  it("finds an entry with spaces", async () => {
    const talk = record("my talk.mp4", at(9));
    await library.save(talk);
    await library.save(record("other.mp4", at(10)));
    expect(library.get("my talk.mp4-" + at(9)).title).toBe("my talk.mp4");
  });

  it("skips a value that is not a record instead of losing the library", async () => {
    await library.save(record("a.mp4", at(10)));
    localStorage.setItem("app.library.broken", "not base64 json");
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(library.get().map((r) => r.title)).toEqual(["a.mp4"]);
  });
});

describe("library.remove", () => {
  it("deletes the entry and reloads the page", async () => {
    const a = record("a.mp4", at(10));
    await library.save(a);
    await library.save(record("b.mp4", at(11)));
    library.remove(a.entry);
    expect(storedRecord(a.entry)).toBeNull();
    expect(library.get().map((r) => r.title)).toEqual(["b.mp4"]);
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });
});

describe("library list operations", () => {
  it("changeTitle sets the title, or the group for kind group", async () => {
    const a = record("a.mp4", at(10));
    const b = record("b.mp4", at(11));
    await library.save(a);
    await library.save(b);
    expect(await library.changeTitle([a.entry], "Pitch", "video")).toBe(true);
    expect(await library.changeTitle([a.entry, b.entry], "Week 1", "group")).toBe(true);
    expect(storedRecord(a.entry)).toMatchObject({ title: "Pitch", group: "Week 1" });
    expect(storedRecord(b.entry)).toMatchObject({ title: "b.mp4", group: "Week 1" });
  });

  it("changeTitle answers false for an entry that is not stored and stores nothing for it", async () => {
    const a = record("a.mp4", at(10));
    await library.save(a);
    expect(await library.changeTitle(["gone-1", a.entry], "Pitch", "title")).toBe(false);
    expect(storedRecord("gone-1")).toBeNull();
    expect(storedRecord(a.entry).title).toBe("Pitch");
  });

  it("makeGroup and removeGroup set the group on the given records and store them", async () => {
    const records = [record("a.mp4", at(10)), record("b.mp4", at(11))];
    expect(await library.makeGroup(records, "Week 1")).toBe(true);
    expect(records.map((r) => storedRecord(r.entry).group)).toEqual(["Week 1", "Week 1"]);
    expect(await library.removeGroup(records)).toBe(true);
    expect(records.map((r) => storedRecord(r.entry).group)).toEqual(["no-group", "no-group"]);
  });

  it("answers false on a full storage and goes on with the other records", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const small = record("a.mp4", at(10));
    await library.save(small);
    fillStorage();
    // The new record finds no room; the stored one still fits in place of its old, longer value.
    const large = record("b.mp4", at(11), { title: "b".repeat(2000) });
    expect(await library.makeGroup([large, small], "Week 1")).toBe(false);
    expect(storedRecord(large.entry)).toBeNull();
    expect(storedRecord(small.entry).group).toBe("Week 1");
  });
});
