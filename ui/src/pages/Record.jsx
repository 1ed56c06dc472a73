import { createSignal, onMount, Show } from "solid-js";
import { MicrophoneOffIcon } from "../components/cameraIcons.jsx";
import InstructionModal from "../components/InstructionModal.jsx";
import Main from "../components/Main.jsx";
import Step from "../components/Step.jsx";
import { useI18n } from "../i18n/index.jsx";
import { isMobile } from "../store/shell.js";
import CameraView from "./record/CameraView.jsx";
import { checkCamera } from "./record/checkCamera.js";
import Unavailable from "./record/Unavailable.jsx";

// Step 2 for filming: the camera check, then the live view or the reason it cannot be used.
export default function Record() {
  const { t } = useI18n();
  const mobile = isMobile();
  // Until the check answers, the panel stays empty.
  const [camera, setCamera] = createSignal({ status: false, reason: "" });
  onMount(async () => setCamera(await checkCamera()));

  return (
    <Main>
      <section class="flex flex-col justify-center lg:w-1/2">
        <Step step={2} href="/start" />
        <Show when={!mobile}>
          <h1 class="text-4xl font-semibold">{t("upload.video.title")}</h1>
          <p class="mt-4 text-lg">{t("upload.video.underTitle")}</p>
          <p class="mt-4 flex items-center gap-2 text-gray-500">
            <MicrophoneOffIcon class="shrink-0" />
            {t("upload.camera.noAudio")}
          </p>
          <InstructionModal />
        </Show>
      </section>
      <div class="mt-8 flex items-center lg:mt-0 lg:w-1/2">
        <div
          data-testid="camera-panel"
          class="flex min-h-[20rem] w-full items-center justify-center rounded-3xl border-2 border-dashed border-orange bg-primary p-4"
        >
          <Show when={camera().status}>
            <CameraView />
          </Show>
          <Show when={camera().reason}>
            <Unavailable
              title={t("upload.camera.unavailable.title")}
              text={t(`upload.camera.unavailable.${camera().reason}`)}
            />
          </Show>
        </div>
      </div>
    </Main>
  );
}
