// A block that shrinks to zero height while closed. Animating the grid row lets the height change
// smoothly without knowing the content's height. A closed block is inert: its hidden controls take
// neither the focus nor a key press.
export default function Collapse(props) {
  return (
    <div
      data-open={props.open ? "true" : "false"}
      class={`grid transition-all duration-300 ${props.open ? "grid-rows-[1fr]" : "grid-rows-[0fr]"}`}
    >
      <div class="min-h-0 overflow-hidden" attr:inert={props.open ? undefined : ""}>
        {props.children}
      </div>
    </div>
  );
}
