// Library records as the results page stores them, and what the storage holds, read back with a
// decoder of its own (base64 of UTF-8 JSON).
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

export function storedRecord(entry) {
  const text = localStorage.getItem(`app.library.${entry}`);
  return text === null ? null : JSON.parse(Buffer.from(text, "base64").toString("utf8"));
}
