// The name of a pressed key. WebKitGTK reports Shift+Tab as "Unidentified" (GTK's ISO_Left_Tab) with the
// code "Tab"; it is read as the Tab it is, so that Shift+Tab is kept inside a dialog and still leaves a
// full title field.
export function keyName(event) {
  return event.key === "Unidentified" && event.code === "Tab" ? "Tab" : event.key;
}
