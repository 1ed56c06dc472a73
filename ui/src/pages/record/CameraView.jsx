import { createSignal, onCleanup, Show } from "solid-js";
import { markAnalysisOrigin } from "../../analysisOrigin.js";
import { CameraSwitchIcon } from "../../components/cameraIcons.jsx";
import { SpinnerIcon } from "../../components/pageIcons.jsx";
import { failureKey, readFailure } from "../../failures.js";
import { useI18n } from "../../i18n/index.jsx";
import { optionsStore } from "../../store/options.js";
import { isMobile, videoDirectory } from "../../store/shell.js";
import { captureClient } from "./captureClient.js";
import RecordButton from "./RecordButton.jsx";
import RecordTimer from "./RecordTimer.jsx";
import Unavailable from "./Unavailable.jsx";

const POLL_MS = 1000 / 30;
const INIT_DELAY_MS = 1000;
const RECORD_LOCK_MS = 3000;

const UNREADY = -1;
const READY = 0;
const RECORDING = 1;
const FINISHED = 2;

// The recording's progress as the page sees it; every step adds 1.
export function createCameraState() {
  const [state, setState] = createSignal(UNREADY);
  return {
    unready: () => state() === UNREADY,
    ready: () => state() === READY,
    recording: () => state() === RECORDING,
    finished: () => state() === FINISHED,
    next: () => setState((value) => value + 1),
  };
}

// The folder the recording goes to: the chosen one, else the user's video folder. Should neither be
// known, the empty text lets the core fall back to its working folder rather than not recording.
async function recordingsFolder() {
  const chosen = optionsStore.get("out_dir");
  if (chosen) return chosen;
  try {
    return await videoDirectory();
  } catch (error) {
    console.error("The video folder could not be resolved:", error);
    return "";
  }
}

// A frame counts only when its size is known and the body holds exactly that many RGBA pixels.
function isFrame({ width, height, bytes }) {
  return width !== 0 && height !== 0 && bytes.byteLength === width * height * 4;
}

// The live preview, the controls and the camera messages of one visit to the record page.
export default function CameraView() {
  const { t } = useI18n();
  const mobile = isMobile();
  const is = createCameraState();
  const [locked, setLocked] = createSignal(false);
  // Why the core's camera session ended ({code, detail, recording}); the view then says so instead of
  // showing a dead preview. `recording` tells whether "record" had been sent: before it nothing was
  // recorded, so the camera is only not available, as the camera check would say.
  const [failure, setFailure] = createSignal(null);
  let canvas;

  function fail({ error, code }) {
    if (!error || failure()) return;
    setFailure({ ...readFailure({ code, reason: error }), recording: is.recording() || is.finished() });
    clearInterval(polling);
  }

  function draw(frame) {
    fail(frame);
    if (failure() || !isFrame(frame)) return;
    if (is.unready()) is.next();
    // Drawn at its own size from the top-left corner: a larger frame is cut off, never scaled.
    const image = new ImageData(new Uint8ClampedArray(frame.bytes), frame.width, frame.height);
    canvas.getContext("2d")?.putImageData(image, 0, 0);
  }

  // Each tick asks on its own; a lost request loses that tick only.
  const polling = setInterval(() => {
    captureClient.request().then(draw, () => {});
  }, POLL_MS);

  let leaving = false;
  onCleanup(() => {
    leaving = true;
    clearTimeout(pendingStart);
    captureClient
      .clean()
      .catch(() => {})
      .finally(() => clearInterval(polling));
  });

  const pendingStart = setTimeout(async () => {
    const folder = await recordingsFolder();
    // The page may have been left while the folder was being resolved.
    if (!leaving) captureClient.init(folder).then(fail, () => {});
  }, INIT_DELAY_MS);

  function onClick() {
    is.next();
    if (is.finished()) {
      // The results page that "stop" brings tells a failure as this recording's.
      markAnalysisOrigin("recording");
      captureClient.stop().catch(() => {});
    }
    if (is.recording()) {
      captureClient.record().catch(() => {});
      // A recording lasts at least this long: the stop button wakes up only afterwards.
      setLocked(true);
      setTimeout(() => setLocked(false), RECORD_LOCK_MS);
    }
  }

  return (
    <Show
      when={!failure()}
      fallback={
        <Unavailable
          title={t(failure().recording ? "recording.failed" : "upload.camera.unavailable.title")}
          text={t(failureKey(failure().code, "recording"))}
          detail={failure().detail}
        />
      }
    >
      <div class="flex w-full flex-col items-center gap-4 py-6">
        <canvas
          ref={canvas}
          data-testid="camera-canvas"
          width={mobile ? 480 : 640}
          height={mobile ? 640 : 480}
          class="w-5/6 rounded-xl bg-black"
          classList={{ "border-2 border-red": is.recording() }}
        />
        <div class="flex h-20 w-5/6 items-center text-text">
          <div class="flex flex-1 justify-center text-xl tabular-nums">
            <Show when={is.recording()} fallback="00:00">
              <RecordTimer />
            </Show>
          </div>
          <Show when={is.unready()}>
            <div class="flex flex-1 justify-center">
              <SpinnerIcon size="48px" class="animate-spin" data-testid="camera-spinner" />
            </div>
          </Show>
          <div class="flex h-full flex-1 justify-center">
            <RecordButton onClick={onClick} is={is} disabled={locked()} />
          </div>
          <div class="flex flex-1 justify-center">
            <Show when={mobile}>
              <button type="button" data-testid="flip-button" onClick={() => captureClient.flip().catch(() => {})}>
                <CameraSwitchIcon size="3rem" class="text-orange" />
              </button>
            </Show>
          </div>
        </div>
      </div>
    </Show>
  );
}
