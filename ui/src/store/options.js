// Settings in local storage, one text per option under "app.options.<name>".
const PREFIX = "app.options.";

export const optionsStore = {
  // A stored list is a comma-joined text; a default is handed back as given, never split or stored.
  get(name, { array = false, def } = {}) {
    const text = localStorage.getItem(PREFIX + name);
    if (text && array) return text.split(",");
    if (text) return text;
    if (def) return def;
    return array ? [] : "";
  },

  is(name) {
    return optionsStore.get(name) === "true";
  },

  set(name, value) {
    let text;
    if (typeof value === "boolean") text = value ? "true" : "false";
    else if (Array.isArray(value)) text = value.join(",");
    else text = String(value);
    localStorage.setItem(PREFIX + name, text);
  },
};

// Reduce motion is a class on the html element. Root sets it before the first page is drawn, so every
// page has it from its first frame, also one without the settings panel (the results page's overlay).
export function applyReduceMotion(on = optionsStore.is("reduce_motion")) {
  document.documentElement.classList.toggle("reduce-motion", on);
}
