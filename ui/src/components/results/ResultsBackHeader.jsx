import { createSignal, Show } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import { loadPage } from "../../navigation.js";
import { library } from "../../store/library.js";
import { notifyError } from "../../toasts.js";
import Button from "../Button.jsx";
import Dialog from "../Dialog.jsx";
import { ChevronLeftIcon, CrossIcon } from "../icons.jsx";
import { FloppyIcon } from "../pageIcons.jsx";

// The back button of the results page and its step line. A result that was not saved with the save
// button is offered for saving before the page is left; every departure is a full page load.
export default function ResultsBackHeader(props) {
  const { t } = useI18n();
  const [asking, setAsking] = createSignal(false);

  const back = () => (props.saved ? loadPage(props.href) : setAsking(true));

  // A record the storage refuses is not left behind: the page stays with it and says so.
  const saveAndLeave = async () => {
    if (props.results && !props.saved && !(await library.save(props.results))) {
      notifyError(t("toast.presentation.error"));
      return;
    }
    loadPage(props.href);
  };

  return (
    <div class="mb-4 flex text-text xl:mb-6">
      <button
        type="button"
        aria-label={t("buttons.back")}
        data-testid="results-back"
        class="rounded-lg border-2 border-gray-400"
        onClick={back}
      >
        <ChevronLeftIcon size="1rem" class="m-1.5" />
      </button>
      <p class="my-auto ml-4">
        {t("upload.step")} 4 {t("upload.of")} 4
      </p>
      <Show when={asking()}>
        <Dialog
          testId="save-before-leave"
          label={t("toast.presentation.notSaved")}
          closeOnBoxClick
          onDismiss={() => setAsking(false)}
          class="w-96 rounded-2xl bg-primary p-6 shadow-xl"
        >
          <h2 class="text-xl">{t("toast.presentation.notSaved")}</h2>
          <p class="mt-2">{t("toast.presentation.wantToSave")}</p>
          <div class="mt-6 flex gap-4">
            <Button type="transparent" icon={CrossIcon} class="flex-1" onClick={() => loadPage(props.href)}>
              {t("toast.presentation.dismiss")}
            </Button>
            <Button icon={FloppyIcon} class="flex-1" onClick={saveAndLeave} data-autofocus>
              {t("toast.presentation.save")}
            </Button>
          </div>
        </Dialog>
      </Show>
    </div>
  );
}
