import { onCleanup, onMount } from "solid-js";
import { Portal } from "solid-js/web";
import { keyName } from "./keys.js";

const FOCUSABLE = 'a[href], button:not([disabled]), textarea, input, select, [tabindex]:not([tabindex="-1"])';

// A modal box in a portal over a dimmed layer. A click on the layer, or Escape, calls onDismiss; the
// box keeps the focus while it is open (Tab cycles inside it) and gives it back when it closes.
export default function Dialog(props) {
  let box;
  const before = document.activeElement;

  const focusables = () => [...box.querySelectorAll(FOCUSABLE)];

  function onKeyDown(event) {
    if (event.key === "Escape") {
      event.preventDefault();
      props.onDismiss?.();
    } else if (keyName(event) === "Tab") {
      const all = focusables();
      if (all.length === 0) return;
      const first = all[0];
      const last = all[all.length - 1];
      if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      } else if (!box.contains(document.activeElement)) {
        event.preventDefault();
        first.focus();
      }
    }
  }

  onMount(() => {
    const target = box.querySelector("[data-autofocus]") ?? focusables()[0];
    target?.focus();
    document.addEventListener("keydown", onKeyDown);
  });
  onCleanup(() => {
    document.removeEventListener("keydown", onKeyDown);
    if (before && typeof before.focus === "function" && document.contains(before)) before.focus();
  });

  return (
    <Portal>
      <div
        data-testid={props.testId}
        class={`fixed inset-0 z-50 flex items-center justify-center ${props.layerClass ?? "bg-black/20 backdrop-blur-sm"}`}
        onClick={(event) => {
          if (props.closeOnBoxClick || event.target === event.currentTarget) props.onDismiss?.();
        }}
      >
        <div
          ref={box}
          role="dialog"
          aria-modal="true"
          aria-label={props.label}
          class={props.class}
          onClick={(event) => {
            if (!props.closeOnBoxClick) event.stopPropagation();
          }}
        >
          {props.children}
        </div>
      </div>
    </Portal>
  );
}
