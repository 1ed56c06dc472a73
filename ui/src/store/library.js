// Saved results in local storage: each record under "app.library.<entry>" as base64 of the UTF-8
// bytes of its JSON, so titles, paths and reflections keep every character the user gave them.
import { storageRoom } from "../bridge.js";
import { reloadPage } from "../navigation.js";

const PREFIX = "app.library.";

// btoa and atob work on byte strings: one character per byte.
function bytesToBinary(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return binary;
}

export function encodeRecord(record) {
  return btoa(bytesToBinary(new TextEncoder().encode(JSON.stringify(record))));
}

// Earlier versions stored the JSON text itself as the bytes (one character per byte, nothing above
// U+00FF). Such a value is rarely valid UTF-8 once it holds a non-ASCII character, so a value that does
// not decode as UTF-8 is read the old way; an ASCII value reads the same either way.
export function decodeRecord(text) {
  const binary = atob(text);
  let json;
  try {
    json = new TextDecoder("utf-8", { fatal: true }).decode(Uint8Array.from(binary, (c) => c.charCodeAt(0)));
  } catch {
    json = binary;
  }
  return JSON.parse(json);
}

// The storage takes a value at once and writes it to its database on disk later; where the disk is
// full that write fails and the value is gone at the next start, without a word to the page. So a value
// is stored only while the disk has room for it: its characters take two bytes each in the database,
// and the database's journal may hold as many again (the pages of the value it replaces) until the
// write is done; ROOM_RESERVE covers the journal's and the database's own pages. (Measured in the real
// window: a value of 100,000 characters was lost with 147 KB free and kept with 250 KB free.)
const ROOM_RESERVE = 256 * 1024;

export function roomNeeded(key, value) {
  return 4 * (key.length + value.length) + ROOM_RESERVE;
}

// The free bytes under the storage, or Infinity where the shell cannot tell (the storage's own refusal
// still holds then).
async function storageRoomOrUnknown() {
  try {
    return Number(await storageRoom());
  } catch (error) {
    console.error("The room left for the library could not be read:", error);
    return Infinity;
  }
}

// Answers false when the record cannot be written: the disk under the storage has no room for it, the
// storage refuses the value (for example when it is full) or the record has no JSON form. Nothing is
// stored then. The record is encoded after the room is known, so every store writes it as it is then.
async function store(record) {
  const room = await storageRoomOrUnknown();
  try {
    const key = PREFIX + record.entry;
    const value = encodeRecord(record);
    if (room < roomNeeded(key, value)) {
      console.error(`The record ${record.entry} was not stored: ${room} bytes are left on the disk of the storage`);
      return false;
    }
    localStorage.setItem(key, value);
    return true;
  } catch (error) {
    console.error(`The record ${record.entry} could not be stored:`, error);
    return false;
  }
}

// Changes and stores one record after the other, going on after a refusal so that one full write does
// not lose the others.
async function changeAll(records, change) {
  let ok = true;
  for (const record of records) {
    change(record);
    if (!(await store(record))) ok = false;
  }
  return ok;
}

function storedRecord(entry) {
  const text = localStorage.getItem(PREFIX + entry);
  if (!text) return undefined;
  try {
    return decodeRecord(text);
  } catch (error) {
    console.error(`The stored value of ${entry} is not a record:`, error);
    return undefined;
  }
}

export const library = {
  // Every writer answers a promise of whether everything it was given is stored.
  async save(record) {
    if (!record?.entry) return false;
    return store(record);
  },

  // One record for a stored entry; otherwise every record, latest first.
  get(entry) {
    if (entry) {
      const record = storedRecord(entry);
      if (record !== undefined) return record;
    }
    const records = [];
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (!key.includes(PREFIX)) continue;
      try {
        records.push(decodeRecord(localStorage.getItem(key)));
      } catch (error) {
        // One damaged value must not hide the rest of the library.
        console.error(`Skipping unreadable library value ${key}:`, error);
      }
    }
    return records.sort((a, b) => b.date - a.date);
  },

  remove(entry) {
    localStorage.removeItem(PREFIX + entry);
    reloadPage();
  },

  removeGroup(records) {
    return changeAll(records, (record) => {
      record.group = "no-group";
    });
  },

  async changeTitle(entries, value, kind) {
    let ok = true;
    for (const entry of entries) {
      const record = storedRecord(entry);
      if (record === undefined) {
        ok = false;
        continue;
      }
      if (kind === "group") record.group = value;
      else record.title = value;
      if (!(await store(record))) ok = false;
    }
    return ok;
  },

  makeGroup(records, name) {
    return changeAll(records, (record) => {
      record.group = name;
    });
  },
};
