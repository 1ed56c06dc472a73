import { Dynamic } from "solid-js/web";
import { Show, splitProps } from "solid-js";
import Tooltip from "./Tooltip.jsx";

const KIND = {
  primary: "text-primary bg-orange border-transparent",
  transparent: "bg-primary border-lightgray text-orange",
};

// An anchor without an address is neither focusable nor pressed by a key: give it what a button has.
function pressWithKey(event) {
  if (event.key !== "Enter" && event.key !== " ") return;
  event.preventDefault();
  event.currentTarget.click();
}

// A plain anchor styled as a button: following its href is a full page load, not a router change.
export default function Button(props) {
  const [local, anchor] = splitProps(props, ["type", "icon", "hint", "class", "children"]);
  const actionOnly = () => anchor.href === undefined;
  return (
    <div class={`group ${local.class ?? ""} relative flex gap-2`}>
      <a
        role={actionOnly() ? "button" : undefined}
        tabIndex={actionOnly() ? 0 : undefined}
        onKeyDown={actionOnly() ? pressWithKey : undefined}
        {...anchor}
        class={`flex cursor-pointer w-full items-center justify-center rounded-xl border px-7 py-2 transition-all hover:brightness-90 ${
          KIND[local.type === "transparent" ? "transparent" : "primary"]
        }`}
      >
        <Show when={local.icon}>
          <Dynamic component={local.icon} class="my-auto mr-1 inline-block" />
        </Show>
        <span class="inline-block">{local.children}</span>
      </a>
      <Show when={local.hint}>
        <Tooltip text={local.hint} />
      </Show>
    </div>
  );
}
