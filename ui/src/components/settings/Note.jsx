import { Dynamic } from "solid-js/web";

// A small grey remark under a settings row.
export default function Note(props) {
  return (
    <p class="flex items-center gap-2 py-1 text-sm text-gray-500">
      <Dynamic component={props.icon} class="shrink-0" />
      <span>{props.children}</span>
    </p>
  );
}
