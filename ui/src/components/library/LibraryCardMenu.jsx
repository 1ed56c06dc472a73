import { createSignal, Show } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import { library } from "../../store/library.js";
import Button from "../Button.jsx";
import Dialog from "../Dialog.jsx";
import { TrashIcon } from "./icons.jsx";

// The context-menu key and Shift+F10 open the menu from the keyboard as a right click does.
const opensMenu = (event) => event.key === "ContextMenu" || (event.shiftKey && event.key === "F10");

// The delete dialog of one library card, opened by a right click on the card. It is the shared dialog:
// the focus starts on the delete button and stays inside, and Escape or a click anywhere but on the
// button, on the layer or in the box, closes it.
export default function LibraryCardMenu(props) {
  const { t } = useI18n();
  const [open, setOpen] = createSignal(false);
  let card;

  const show = (event) => {
    event.preventDefault();
    setOpen(true);
  };

  // The focus goes back to the card the menu belongs to, also when a right click opened it while the
  // focus was elsewhere.
  const close = () => {
    setOpen(false);
    card.querySelector("a")?.focus();
  };

  // The button's click is its own: it deletes, and does not also close the dialog as a click in the box
  // does. The deletion reloads the page, which takes the dialog away.
  const deleteRecord = (event) => {
    event.stopPropagation();
    library.remove(props.entry);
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
        <Dialog
          testId="library-menu-layer"
          label={t("library.modal.title")}
          closeOnBoxClick
          onDismiss={close}
          class="flex w-96 flex-col gap-4 rounded-xl bg-primary p-6"
        >
          <h2 class="text-xl">{t("library.modal.title")}</h2>
          <Button icon={TrashIcon} onClick={deleteRecord}>
            {t("library.modal.delete")}
          </Button>
        </Dialog>
      </Show>
    </div>
  );
}
