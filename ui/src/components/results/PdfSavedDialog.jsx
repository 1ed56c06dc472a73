import { useI18n } from "../../i18n/index.jsx";
import Button from "../Button.jsx";
import Dialog from "../Dialog.jsx";
import { CheckCircleIcon } from "../pageIcons.jsx";

// "PDF saved" with the written path, after a report was exported from either results page. The same
// dialog as everywhere: Escape and a click beside the box close it, and the focus stays inside.
export default function PdfSavedDialog(props) {
  const { t } = useI18n();
  return (
    <Dialog
      testId="pdf-saved"
      label={t("modals.downloadSuccessTitle")}
      layerClass="bg-white/50 backdrop-blur-sm"
      onDismiss={props.onClose}
      class="flex w-[28rem] max-w-[90%] flex-col items-center gap-3 rounded-2xl bg-white p-8 text-center shadow-xl"
    >
      <CheckCircleIcon size="48px" class="text-green-500" />
      <h2 class="text-2xl">{t("modals.downloadSuccessTitle")}</h2>
      <p>{t("modals.downloadSuccessMessage")}</p>
      <p class="w-full break-all rounded-md bg-gray-100 px-3 py-2 text-sm" data-testid="pdf-path">
        {props.path}
      </p>
      <Button onClick={props.onClose} data-autofocus>
        {t("buttons.close")}
      </Button>
    </Dialog>
  );
}
