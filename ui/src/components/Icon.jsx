import { Show, splitProps } from "solid-js";

// Inline SVG icon. Line icons are drawn on a 24 by 24 grid with round caps and joins in the current
// text colour; filled icons pass filled and their own viewBox.
export function Icon(props) {
  const [local, rest] = splitProps(props, [
    "color",
    "size",
    "title",
    "class",
    "style",
    "viewBox",
    "filled",
    "strokeWidth",
    "children",
  ]);
  const color = () => local.color ?? "currentColor";
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox={local.viewBox ?? "0 0 24 24"}
      width={local.size ?? "1em"}
      height={local.size ?? "1em"}
      fill={local.filled ? color() : "none"}
      stroke={local.filled ? "none" : color()}
      stroke-width={local.filled ? undefined : (local.strokeWidth ?? 2)}
      stroke-linecap="round"
      stroke-linejoin="round"
      class={local.class}
      // Strokes drawn up to the grid's edge would be cut off, so overflow stays visible whatever
      // style the caller passes.
      style={{ ...local.style, overflow: "visible" }}
      {...rest}
    >
      <Show when={local.title}>
        <title>{local.title}</title>
      </Show>
      {local.children}
    </svg>
  );
}
