import { createSignal, onMount } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import { library } from "../../store/library.js";
import { notifyError } from "../../toasts.js";
import { keyName } from "../keys.js";
import { PenIcon } from "./icons.jsx";

export const TITLE_LIMIT = 100;

// Whether a key press may reach the title. Enter never adds a line (it leaves the field instead);
// at the limit only Backspace shortens the title, and Tab still moves on so that the keyboard is
// never caught in the field.
export function titleKeyAllowed(key, length) {
  if (key === "Enter") return false;
  if (length === TITLE_LIMIT) return key === "Backspace" || key === "Tab";
  return true;
}

// Pasted text is added at the end, and the joined title is cut to the limit without splitting a
// character written as two UTF-16 units.
export function pastedTitle(current, pasted) {
  const joined = current + pasted;
  if (joined.length <= TITLE_LIMIT) return joined;
  const cut = joined.slice(0, TITLE_LIMIT);
  return /[\uD800-\uDBFF]$/.test(cut) ? cut.slice(0, -1) : cut;
}

function caretToEnd(element) {
  const selection = window.getSelection?.();
  if (!selection) return;
  const range = document.createRange();
  range.selectNodeContents(element);
  range.collapse(false);
  selection.removeAllRanges();
  selection.addRange(range);
}

// The record's title, edited in place. The typed text stays on screen even when it is not stored (an
// empty title); `onSaved` hands a stored title to the page so later stores of its record keep it.
export default function TitleEditor(props) {
  const { t } = useI18n();
  const [count, setCount] = createSignal(0);
  let block;

  // An emptied field keeps showing the last count.
  const measure = () => {
    const length = block.textContent.length;
    if (length > 0) setCount(length);
  };

  const save = async () => {
    const title = block.textContent.trim();
    if (!title) return;
    if (await library.changeTitle([props.entry], title, "video")) props.onSaved?.(title);
    else notifyError(t("toast.presentation.error"));
  };

  // The block's text belongs to the user once shown: it is written once and never redrawn.
  onMount(() => {
    block.textContent = props.title ?? "";
  });

  const onKeyDown = (event) => {
    if (titleKeyAllowed(keyName(event), block.textContent.length)) return;
    event.preventDefault();
    if (event.key === "Enter") block.blur();
  };

  const onPaste = (event) => {
    event.preventDefault();
    block.textContent = pastedTitle(block.textContent, event.clipboardData?.getData("text/plain") ?? "");
    caretToEnd(block);
    measure();
    save();
  };

  // The underline and the counter keep their room while hidden: leaving the field must not move what
  // lies below it, or the click that left it would miss its target. The title breaks at any character:
  // titles are often file names without a blank, and a line is filled to the column's edge, so a title
  // takes as few lines as it can beside the pen (the field is a flex item, whose least width is then
  // one character, never its longest word).
  return (
    <div class="group mb-4 flex flex-col">
      <div class="flex items-start gap-2">
        <h1
          ref={block}
          contentEditable
          role="textbox"
          data-testid="title-editor"
          class="cursor-pointer min-w-0 select-text border-b-2 border-transparent break-all text-4xl font-bold outline-none focus:border-text xl:text-5xl"
          onKeyDown={onKeyDown}
          onKeyUp={measure}
          onClick={measure}
          onPaste={onPaste}
          onBlur={save}
        />
        <PenIcon
          size="1.5rem"
          aria-hidden="true"
          class="mt-2 shrink-0 opacity-0 group-hover:opacity-100 group-focus-within:opacity-100"
        />
      </div>
      <p data-testid="title-count" class="invisible text-sm text-gray-500 group-focus-within:visible">
        {count()}/100
      </p>
    </div>
  );
}
