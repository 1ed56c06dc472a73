import { onCleanup } from "solid-js";
import uploadPicture from "../assets/images/Upload.svg";
import { markAnalysisOrigin } from "../analysisOrigin.js";
import { invoke, onDragDrop } from "../bridge.js";
import InstructionModal from "../components/InstructionModal.jsx";
import Main from "../components/Main.jsx";
import Step from "../components/Step.jsx";
import { useI18n } from "../i18n/index.jsx";
import { optionsStore } from "../store/options.js";
import { openDialog } from "../store/shell.js";
import { notify, notifyError } from "../toasts.js";

export const VIDEO_FILTER = { name: "Video", extensions: ["mp4"] };

// Only the end of the path counts, and only in lower case, as the file dialog's filter.
export function isMp4Path(path) {
  return path.endsWith(".mp4");
}

// Step 2 for a file: pick an MP4 in the file dialog or drop one anywhere on the window. The core's
// "processing-navigate" brings the results page; this page never navigates by itself.
export default function Upload() {
  const { t } = useI18n();

  // A long video is allowed at most until this page is opened again. This runs before the settings
  // panel is drawn, so its row shows the allowance switched off.
  optionsStore.set("long_videos", false);

  async function isVideoAllowed(path) {
    if (optionsStore.is("long_videos")) return true;
    return !(await invoke("is_long_video", { path }));
  }

  async function processVideo(path) {
    if (!path) return;
    try {
      if (await isVideoAllowed(path)) {
        // Marked before the start: the core may name the results page before "process_video" answers.
        markAnalysisOrigin("upload");
        await invoke("process_video", { path });
      } else {
        notifyError(t("toast.upload.tooLong", { setting: t("options.longVideos") }));
      }
    } catch (error) {
      console.error("The video could not be started:", error);
      notifyError(String(error));
    }
  }

  const stopListening = onDragDrop((drop) => {
    if (drop.type !== "drop" || !drop.paths?.length) return;
    const [first] = drop.paths;
    if (isMp4Path(first)) processVideo(first);
    else notify(t("toast.upload.invalidType"));
  });
  onCleanup(stopListening);

  async function pickFile() {
    try {
      const chosen = await openDialog({ multiple: false, directory: false, filters: [VIDEO_FILTER] });
      await processVideo(typeof chosen === "string" ? chosen : "");
    } catch (error) {
      console.error("The file dialog failed:", error);
    }
  }

  return (
    <Main>
      <section class="flex flex-col justify-center lg:w-1/2">
        <Step step={2} href="/start" />
        <h1 class="text-4xl font-semibold">{t("upload.video.title")}</h1>
        <p class="mt-4 text-lg">{t("upload.video.underTitle")}</p>
        <InstructionModal />
      </section>
      <div class="mt-8 flex items-center lg:mt-0 lg:w-1/2">
        <div class="w-full rounded-3xl border-2 border-dashed border-orange bg-primary p-4">
          <button
            type="button"
            data-testid="drop-zone"
            class="flex w-full flex-col items-center gap-6 rounded-2xl px-6 py-12 transition-all hover:brightness-90"
            onClick={pickFile}
          >
            <img src={uploadPicture} alt="" class="h-32 xl:h-40" />
            {/* One line of two headings: inline, so the blanks the two texts end and begin with
                collapse into one. */}
            <div class="text-center text-xl" data-testid="drop-title">
              <h3 class="inline">{t("upload.video.uploadTitle")}</h3>
              <h3 class="inline text-orange">{t("upload.video.splitTitle")}</h3>
            </div>
          </button>
        </div>
      </div>
    </Main>
  );
}
