// Saved results in local storage: each record under "app.library.<entry>" as base64 of the UTF-8
// bytes of its JSON, so titles, paths and reflections keep every character the user gave them.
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

// Answers false when the record cannot be written: the storage refuses the value (for example when it
// is full) or the record has no JSON form. Nothing is stored then.
function store(record) {
  try {
    localStorage.setItem(PREFIX + record.entry, encodeRecord(record));
    return true;
  } catch (error) {
    console.error(`The record ${record.entry} could not be stored:`, error);
    return false;
  }
}

// Changes and stores one record after the other, going on after a refusal so that one full write does
// not lose the others.
function changeAll(records, change) {
  let ok = true;
  for (const record of records) {
    change(record);
    if (!store(record)) ok = false;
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
  save(record) {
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

  changeTitle(entries, value, kind) {
    let ok = true;
    for (const entry of entries) {
      const record = storedRecord(entry);
      if (record === undefined) {
        ok = false;
        continue;
      }
      if (kind === "group") record.group = value;
      else record.title = value;
      if (!store(record)) ok = false;
    }
    return ok;
  },

  makeGroup(records, name) {
    return changeAll(records, (record) => {
      record.group = name;
    });
  },
};
