import { useParams } from "@solidjs/router";
import { createSignal, onMount, Show } from "solid-js";
import { Portal } from "solid-js/web";
import { appVersion } from "../bridge.js";
import Button from "../components/Button.jsx";
import FeedbackRenderer from "../components/feedback/FeedbackRenderer.jsx";
import { WarningIcon } from "../components/icons.jsx";
import { DocumentIcon } from "../components/pageIcons.jsx";
import TitleEditor from "../components/library/TitleEditor.jsx";
import Main from "../components/Main.jsx";
import PdfSavedDialog from "../components/results/PdfSavedDialog.jsx";
import ResultVideo from "../components/results/ResultVideo.jsx";
import Step from "../components/Step.jsx";
import { useI18n } from "../i18n/index.jsx";
import { exportPdf, libraryPdfFileName } from "../pdf/exportPdf.js";
import { library } from "../store/library.js";

function decodeEntry(id) {
  try {
    return decodeURIComponent(id);
  } catch {
    return id;
  }
}

// The stored record of the route's entry. A stale link finds none (the store then answers the whole
// list): the page is drawn from an empty record, with no title and no cards.
export function recordForRoute(id) {
  const found = library.get(decodeEntry(id ?? ""));
  return Array.isArray(found) ? {} : found;
}

export default function LibraryResults() {
  const { t } = useI18n();
  const params = useParams();
  // Read once: from here on the page's copy is the one that gets stored.
  const record = recordForRoute(params.id);
  const [version, setVersion] = createSignal("");
  const [video, setVideo] = createSignal();
  const [reportPath, setReportPath] = createSignal("");

  onMount(() => {
    appVersion().then(setVersion, (error) => console.error("The app version could not be read:", error));
  });

  // Every input is stored at once; a refusal is reported when the reflection is committed.
  const onReflectionChange = (pose, text) => {
    if (!record.reflection) record.reflection = {};
    record.reflection[pose] = text;
    void library.save(record);
  };

  const onExport = async () => {
    const path = await exportPdf({
      record,
      reflectionFor: (pose) => record.reflection?.[pose],
      video: video(),
      defaultFileName: libraryPdfFileName(record.title),
      t,
    });
    if (path) setReportPath(path);
  };

  return (
    <Main>
      {/* Side by side, each column fills the content area's height and scrolls by itself: a left column
          taller than the view (a long title, the video and its time line) is scrolled to its end
          without moving the card being read, and the cards scroll without moving the video. Each keeps
          a strip on its right for the scroll bar, which is drawn over the column's content; the left
          column reaches 0.25 rem into the area's padding, so that the focus rings of the back link and
          the buttons at its left edge are not cut off. */}
      <div
        class="flex shrink-0 flex-col lg:-ml-1 lg:h-full lg:w-2/5 lg:overflow-y-auto lg:pl-1 lg:pr-3"
        data-testid="library-side"
      >
        <Step href="/library" text={t("buttons.back")} />
        <TitleEditor
          title={record.title}
          entry={record.entry}
          onSaved={(title) => {
            record.title = title;
          }}
        />
        <Button icon={DocumentIcon} class="mb-4" onClick={onExport} data-testid="export-button">
          {t("buttons.exportPdf")}
        </Button>
        <ResultVideo presentation={record} onVideo={setVideo} look="library" />
      </div>
      <div class="mt-8 min-w-0 lg:mt-0 lg:h-full lg:w-3/5 lg:overflow-y-auto lg:pl-6 lg:pr-3" data-testid="library-feedback">
        <FeedbackRenderer presentation={record} onReflectionChange={onReflectionChange} />
      </div>
      <Show when={version() && version() !== record.version}>
        {/* Outside the content area: WebKit clips a fixed element to the scrolling block around it. */}
        <Portal>
          <div
            role="status"
            class="fixed inset-x-0 bottom-0 z-20 flex items-center gap-2 bg-[#fde047] px-4 py-2 text-sm"
            data-testid="old-version"
          >
            <WarningIcon size="1rem" aria-hidden="true" />
            {t("library.oldVersionWarning")}
          </div>
        </Portal>
      </Show>
      <Show when={reportPath()}>
        <PdfSavedDialog path={reportPath()} onClose={() => setReportPath("")} look="library" />
      </Show>
    </Main>
  );
}
