import { Dynamic } from "solid-js/web";
import { createSignal } from "solid-js";
import { ChevronUpIcon } from "../icons.jsx";
import Collapse from "./Collapse.jsx";

// A collapsible group of settings; starts collapsed.
export default function SettingsSection(props) {
  const [open, setOpen] = createSignal(false);
  const toggle = () => {
    setOpen(!open());
    props.onClick?.();
  };
  return (
    <div>
      <button
        type="button"
        aria-expanded={open()}
        class="flex w-full items-center gap-4 border-b-2 border-lightgray py-4 text-left"
        onClick={toggle}
      >
        <Dynamic component={props.icon} size="2rem" class="shrink-0" />
        <span class="text-xl">{props.text}</span>
        <ChevronUpIcon
          size="1.5rem"
          class={`ml-auto shrink-0 transition-transform duration-300 ${open() ? "" : "rotate-180"}`}
        />
      </button>
      <Collapse open={open()}>
        <div class="py-2">{props.children}</div>
      </Collapse>
    </div>
  );
}
