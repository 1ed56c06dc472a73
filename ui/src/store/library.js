// Saved results in local storage: each record under "app.library.<entry>" as base64 of its JSON.
import { reloadPage } from "../navigation.js";

const PREFIX = "app.library.";

// btoa takes a byte string, so every character of the JSON must lie in U+0000..U+00FF; anything
// else throws and nothing is stored. Callers filter reflections; titles and paths are not filtered.
function encode(record) {
  return btoa(JSON.stringify(record));
}

function decode(text) {
  return JSON.parse(atob(text));
}

// Answers false when the storage refuses the value (for example when it is full).
function store(record) {
  const text = encode(record);
  try {
    localStorage.setItem(PREFIX + record.entry, text);
    return true;
  } catch {
    return false;
  }
}

// Changes and stores one record after the other, going on after a refusal so that one full write does
// not lose the others. A record that cannot be encoded throws; the records before it stay stored.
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
  return text ? decode(text) : undefined;
}

export const library = {
  save(record) {
    if (!record.entry) return false;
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
        records.push(decode(localStorage.getItem(key)));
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
