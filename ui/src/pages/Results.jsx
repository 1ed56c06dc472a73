import { createSignal, onCleanup, onMount, Show } from "solid-js";
import { analysisOrigin } from "../analysisOrigin.js";
import { listen } from "../bridge.js";
import Button from "../components/Button.jsx";
import FeedbackRenderer from "../components/feedback/FeedbackRenderer.jsx";
import Main from "../components/Main.jsx";
import { CheckCircleIcon, DocumentIcon, FolderPlusIcon, SadFaceIcon } from "../components/pageIcons.jsx";
import LoadingOverlay from "../components/results/LoadingOverlay.jsx";
import PdfSavedDialog from "../components/results/PdfSavedDialog.jsx";
import { prepareResults } from "../components/results/results.js";
import ResultsBackHeader from "../components/results/ResultsBackHeader.jsx";
import ResultVideo from "../components/results/ResultVideo.jsx";
import { readFailure } from "../failures.js";
import { useI18n } from "../i18n/index.jsx";
import { exportPdf, resultsPdfFileName } from "../pdf/exportPdf.js";
import { library } from "../store/library.js";
import { notifyError } from "../toasts.js";

// Steps 3 and 4: the analysis progress, then the feedback on the video, with saving to the library
// and the PDF report. The record lives in this page only until it is saved.
export default function Results() {
  const { t } = useI18n();
  const [presentation, setPresentation] = createSignal(undefined, { equals: false });
  const [video, setVideo] = createSignal();
  const [saved, setSaved] = createSignal(false);
  // The typed reflections live beside the record, not in it: a later "processing-results" replaces the
  // record, and what the user typed so far must survive that (it goes into the PDF report).
  const reflections = {};
  const [reportPath, setReportPath] = createSignal("");
  const [failure, setFailure] = createSignal(null);
  // Read once: the page shows the analysis that brought it here.
  const origin = analysisOrigin();

  // A failed analysis ends the waiting: the overlay says why, in the page's language, and shows the way
  // back to the page the analysis came from. It is said there once; a toast would only repeat it.
  onCleanup(
    listen("processing-error", (event) => {
      setFailure(readFailure(event.payload));
    }),
  );

  onMount(() => {
    onCleanup(
      listen("processing-results", (event) => {
        // A record without one analysed frame says nothing about the talk: it is shown as the failure
        // it is (no frame could be read).
        if (!event.payload?.length) {
          setFailure({ code: "not_a_video", detail: "" });
          return;
        }
        setPresentation(prepareResults(event.payload));
      }),
    );
  });

  // Only what was really stored counts as saved: a refused record keeps the back button asking.
  const save = async () => {
    if (await library.save(presentation())) setSaved(true);
    else notifyError(t("toast.presentation.error"));
  };

  const exportReport = async () => {
    const path = await exportPdf({
      record: presentation(),
      reflectionFor: (pose) => reflections[pose],
      video: video(),
      defaultFileName: resultsPdfFileName(new Date()),
      t,
    });
    if (path) setReportPath(path);
  };

  const empty = () => presentation().feedback.empty === true;

  return (
    <Show when={presentation()} fallback={<LoadingOverlay failure={failure()} origin={origin} />}>
      <Main>
        {/* The columns are fractions of the window, not of the padded content area: 30 % of the window
            keeps both buttons' labels on one or two lines at 1280 px. */}
        <section class="flex shrink-0 flex-col lg:sticky lg:top-0 lg:w-[30vw] lg:self-start">
          <ResultsBackHeader results={presentation()} saved={saved()} href="/home" />
          <h1 class="text-3xl font-semibold">{t("results.titles.0")}</h1>
          <Show when={!empty()}>
            <div class="mt-4 grid grid-cols-2 gap-4">
              <Button icon={saved() ? CheckCircleIcon : FolderPlusIcon} onClick={save} data-testid="save-button">
                {t("buttons.saveToLibrary")}
              </Button>
              <Button type="transparent" icon={DocumentIcon} onClick={exportReport} data-testid="export-button">
                {t("buttons.exportPdf")}
              </Button>
            </div>
          </Show>
          <div class="mt-4">
            <ResultVideo presentation={presentation()} onVideo={setVideo} />
          </div>
        </section>
        <section class="mt-8 min-w-0 lg:ml-auto lg:mt-0 lg:h-full lg:max-w-[50vw] lg:flex-1">
          <Show
            when={!empty()}
            fallback={
              <p class="flex items-center gap-3 text-xl" data-testid="no-person">
                <SadFaceIcon size="28px" class="shrink-0" />
                <span class="font-semibold">{t("results.noPerson")}</span>
              </p>
            }
          >
            <h2 class="text-2xl font-semibold">{t("results.random.0")}</h2>
            <p class="mb-4 mt-1">{t("results.hintsForYou")}</p>
            <FeedbackRenderer
              presentation={presentation()}
              onReflectionChange={(pose, text) => {
                reflections[pose] = text;
              }}
            />
          </Show>
        </section>
      </Main>
      <Show when={reportPath()}>
        <PdfSavedDialog path={reportPath()} onClose={() => setReportPath("")} />
      </Show>
    </Show>
  );
}
