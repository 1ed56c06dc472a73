import { createSignal, onCleanup, onMount } from "solid-js";

const ALIGNMENT = {
  center: "left-1/2 -translate-x-1/2",
  left: "left-0",
  right: "right-0",
};

// The part of the window's width in which an element can be seen: every ancestor that clips what
// overflows it (a column that scrolls by itself) narrows it to its own inner box.
export function visibleSpan(element) {
  let left = 0;
  let right = window.innerWidth;
  for (let ancestor = element.parentElement; ancestor; ancestor = ancestor.parentElement) {
    const style = getComputedStyle(ancestor);
    if (!/auto|scroll|hidden|clip/.test(`${style.overflowX} ${style.overflowY}`)) continue;
    const box = ancestor.getBoundingClientRect();
    left = Math.max(left, box.left + ancestor.clientLeft);
    right = Math.min(right, box.left + ancestor.clientLeft + ancestor.clientWidth);
  }
  return { left, right };
}

// A hover tooltip for its parent element, shown while the mouse is over the nearest "group"; with
// `showOnFocus`, also while the focus is inside that group (for a parent that is a Tab stop of its own).
// It starts centred on the parent; once it has been seen running past an edge of what can be seen (the
// window's, or that of a scrolling column around it) it stays aligned to that edge of the parent.
export default function Tooltip(props) {
  let tip;
  const [alignment, setAlignment] = createSignal("center");

  onMount(() => {
    const parent = tip.parentElement;
    const measure = () => {
      const box = tip.getBoundingClientRect();
      const span = visibleSpan(tip);
      if (box.left < span.left) setAlignment("left");
      else if (box.right > span.right) setAlignment("right");
    };
    const shownBy = props.showOnFocus ? ["mouseenter", "focusin"] : ["mouseenter"];
    for (const event of shownBy) parent.addEventListener(event, measure);
    onCleanup(() => {
      for (const event of shownBy) parent.removeEventListener(event, measure);
    });
  });

  return (
    <span
      ref={tip}
      role="tooltip"
      data-align={alignment()}
      class={`pointer-events-none absolute z-[9999] hidden w-max max-w-48 rounded-md bg-white px-2 py-1 text-sm text-text group-hover:flex ${props.showOnFocus ? "group-focus-within:flex" : ""} ${
        props.position === "top" ? "bottom-8" : "top-8"
      } ${ALIGNMENT[alignment()]}`}
    >
      {props.text}
    </span>
  );
}
