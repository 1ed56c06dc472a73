// How the two results pages draw the parts they share, read from the classes the style sheet turns into
// their look (jsdom has no style sheet; the window suite looks at the drawn pages).
import { screen, within } from "@solidjs/testing-library";

const has = (element, ...names) => names.every((name) => element.className.split(/\s+/).includes(name));

// The "PDF saved" dialog: its box's border, the path's font and the kind of close button.
export function pdfDialogLook(dialog, closeName) {
  const close = within(dialog).getByRole("button", { name: closeName });
  let kind = "other";
  if (close.tagName === "BUTTON" && has(close, "w-full", "bg-orange", "font-bold", "text-white")) kind = "orange bar";
  else if (close.tagName === "A" && has(close, "rounded-xl", "bg-orange")) kind = "Button";
  return {
    border: has(dialog, "border-2", "border-lightgray"),
    monospacePath: has(within(dialog).getByTestId("pdf-path"), "font-mono"),
    close: kind,
  };
}

// The video block: the video's corners, or the no-video note's box and whether its icon explains
// itself on focus.
export function videoBlockLook() {
  const video = screen.queryByTestId("result-video");
  if (video) return { video: has(video, "aspect-video", "w-full") ? (has(video, "rounded-xl") ? "rounded" : "square") : "other" };
  const note = screen.getByTestId("no-video");
  const info = within(note).getByTestId("no-video-info");
  const tip = within(info).getByRole("tooltip");
  return {
    note: has(note, "rounded-xl", "bg-gray-400/20") ? "grey box" : "plain",
    infoOnFocus: info.tabIndex === 0 && has(info, "group") && has(tip, "group-hover:flex", "group-focus-within:flex"),
  };
}
