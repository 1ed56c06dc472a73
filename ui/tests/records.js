// Records as the core sends them and the library stores them, and what the storage holds, read back
// with a decoder of its own (base64 of UTF-8 JSON).

// A record of the video `title` analysed at `date`; `extra` replaces any of its fields.
export function record(title, date, extra = {}) {
  return {
    feedback: { empty: false, gestures_perc: 0.2, items: { closed_position: 1, crossing_legs: 0 } },
    detections: [{ pose: "closed_position", len: 5, start: 0 }],
    date,
    group: "no-group",
    version: "1.0.0",
    length: 40,
    video_path: `/videos/${title}`,
    title,
    entry: `${title}-${date}`,
    reflection: {},
    ...extra,
  };
}

// The record the page tests receive from the core: named after a video with characters outside
// Latin-1, in the user's video folder.
export function analysedRecord(extra = {}) {
  const title = "Bob’s talk – v2.mp4";
  return record(title, 1765584000000, {
    feedback: { empty: false, gestures_perc: 0.2, items: { closed_position: 2, delivered_gestures: 1 } },
    detections: [{ pose: "closed_position", len: 10, start: 0 }],
    length: 30,
    video_path: `/home/me/Videos/${title}`,
    ...extra,
  });
}

// The record the feedback cards are drawn from: `feedback` is laid over one graded pose, no detections.
export function cardRecord(feedback = {}, extra = {}) {
  return record("talk.mp4", 1741950000000, {
    feedback: { empty: false, gestures_perc: 0.2, items: { closed_position: 1 }, ...feedback },
    detections: [],
    length: 100,
    ...extra,
  });
}

// The stored record of an entry, or null when the library holds none.
export function storedRecord(entry) {
  const text = localStorage.getItem(`app.library.${entry}`);
  return text === null ? null : JSON.parse(Buffer.from(text, "base64").toString("utf8"));
}

// Puts a record into the library as the library stores it: the page tests start from a stored library.
export function storeRecord(record) {
  localStorage.setItem(`app.library.${record.entry}`, Buffer.from(JSON.stringify(record), "utf8").toString("base64"));
}
