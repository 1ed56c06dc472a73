import { createSignal, onCleanup } from "solid-js";

const twoDigits = (value) => String(value).padStart(2, "0");

// Minutes and seconds of a duration, counted from the duration itself rather than read from a Date, so
// that no time zone (a half-hour offset included) can shift them.
export function formatElapsed(milliseconds) {
  const seconds = Math.floor(milliseconds / 1000);
  return `${twoDigits(Math.floor(seconds / 60) % 60)}:${twoDigits(seconds % 60)}`;
}

// The running time of a recording, from the moment the timer is first shown.
export default function RecordTimer() {
  const started = Date.now();
  const [text, setText] = createSignal(formatElapsed(0));
  const timer = setInterval(() => setText(formatElapsed(Date.now() - started)), 1000);
  onCleanup(() => clearInterval(timer));
  return <span data-testid="record-timer">{text()}</span>;
}
