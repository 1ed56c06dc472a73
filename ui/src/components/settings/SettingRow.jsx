import { Show } from "solid-js";
import { CheckIcon } from "../icons.jsx";

// One clickable settings line: the text on the left, the choice box on the right.
export default function SettingRow(props) {
  return (
    <button
      type="button"
      role={props.round ? "radio" : "checkbox"}
      aria-checked={props.checked ? "true" : "false"}
      class="flex w-full items-center gap-4 py-2 text-left"
      onClick={props.onClick}
    >
      <span class="flex-1">{props.text}</span>
      <span
        class={`flex size-8 shrink-0 items-center justify-center border-2 border-text ${
          props.round ? "rounded-full" : "rounded-md"
        } ${props.checked ? "bg-text" : ""}`}
      >
        <Show when={props.checked}>
          <CheckIcon size="1.25rem" class="text-primary" />
        </Show>
      </span>
    </button>
  );
}
