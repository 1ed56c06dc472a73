import { Show } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import Button from "../Button.jsx";
import Dialog from "../Dialog.jsx";
import { CheckCircleIcon } from "../pageIcons.jsx";

// "PDF saved" with the written path, after a report was exported. The same dialog as everywhere: Escape
// and a click beside the box close it, the focus stays inside and goes back where it was. With `look`
// "library" (the saved-result page) the box has a light grey border, the path is set in a monospace
// font and the close button is a full-width orange bar with bold white text instead of a `Button`.
export default function PdfSavedDialog(props) {
  const { t } = useI18n();
  const library = () => props.look === "library";
  return (
    <Dialog
      testId="pdf-saved"
      label={t("modals.downloadSuccessTitle")}
      layerClass="bg-white/50 backdrop-blur-sm"
      onDismiss={props.onClose}
      class={`flex w-[28rem] max-w-[90%] flex-col items-center gap-3 rounded-2xl bg-white p-8 text-center shadow-xl ${
        library() ? "border-2 border-lightgray" : ""
      }`}
    >
      <CheckCircleIcon size="48px" class="text-green-500" />
      <h2 class="text-2xl">{t("modals.downloadSuccessTitle")}</h2>
      <p>{t("modals.downloadSuccessMessage")}</p>
      <p
        class={`w-full break-all rounded-md bg-gray-100 px-3 py-2 text-sm ${library() ? "font-mono" : ""}`}
        data-testid="pdf-path"
      >
        {props.path}
      </p>
      <Show
        when={library()}
        fallback={
          <Button onClick={props.onClose} data-autofocus>
            {t("buttons.close")}
          </Button>
        }
      >
        <button
          type="button"
          class="w-full rounded-xl bg-orange px-4 py-2 font-bold text-white transition-all hover:brightness-90"
          onClick={props.onClose}
          data-autofocus
        >
          {t("buttons.close")}
        </button>
      </Show>
    </Dialog>
  );
}
