import { createSignal, onCleanup, Show } from "solid-js";
import { Portal } from "solid-js/web";
import { useI18n } from "../../i18n/index.jsx";
import { library } from "../../store/library.js";
import Button from "../Button.jsx";
import { TrashIcon } from "./icons.jsx";

// The context-menu key and Shift+F10 open the menu from the keyboard as a right click does.
const opensMenu = (event) => event.key === "ContextMenu" || (event.shiftKey && event.key === "F10");

// The delete dialog of one library card, opened by a right click on the card.
export default function LibraryCardMenu(props) {
  const { t } = useI18n();
  const [open, setOpen] = createSignal(false);
  let card;

  const show = (event) => {
    event.preventDefault();
    setOpen(true);
  };

  const close = () => {
    setOpen(false);
    card.querySelector("a")?.focus();
  };

  // Keyboard users reach the delete button at once and leave with Escape.
  const onDialogMount = (box) => {
    queueMicrotask(() => box.querySelector("[role=button]")?.focus());
    const onKey = (event) => {
      if (event.key === "Escape") close();
    };
    document.addEventListener("keydown", onKey);
    onCleanup(() => document.removeEventListener("keydown", onKey));
  };

  return (
    <div
      ref={card}
      onContextMenu={show}
      onKeyDown={(event) => {
        if (opensMenu(event)) show(event);
      }}
    >
      {props.children}
      <Show when={open()}>
        <Portal>
          <div
            data-testid="library-menu-layer"
            class="fixed inset-0 z-50 flex items-center justify-center bg-black/20 backdrop-blur-sm"
            onClick={close}
          >
            <div
              ref={onDialogMount}
              role="dialog"
              aria-modal="true"
              aria-label={t("library.modal.title")}
              class="flex w-96 flex-col gap-4 rounded-xl bg-primary p-6"
            >
              <h2 class="text-xl">{t("library.modal.title")}</h2>
              <Button icon={TrashIcon} onClick={() => library.remove(props.entry)}>
                {t("library.modal.delete")}
              </Button>
            </div>
          </div>
        </Portal>
      </Show>
    </div>
  );
}
