import { createSignal, Show } from "solid-js";
import { convertFileSrc } from "../../bridge.js";
import { useI18n } from "../../i18n/index.jsx";
import DetectionTimeline from "../feedback/DetectionTimeline.jsx";
import { InfoIcon } from "../pageIcons.jsx";
import Tooltip from "../Tooltip.jsx";

// The two pages draw the block each in its own way: the results page as plain text and a square-cornered
// video, the saved-result page in a light grey rounded box and with rounded video corners.
const LOOK = {
  results: { noVideo: "flex items-center gap-2", video: "aspect-video w-full bg-black" },
  library: {
    noVideo: "flex items-center gap-2 rounded-xl bg-gray-400/20 p-4",
    video: "aspect-video w-full rounded-xl bg-black",
  },
};

// The note that the record names no video. The icon is a Tab stop, so its explanation shows on focus as
// well as under the mouse.
function VideoNotFound(props) {
  const { t } = useI18n();
  return (
    <div class={props.class} data-testid="no-video">
      <p>{t("noResultVideo.title")}</p>
      <span class="group relative" tabindex="0" data-testid="no-video-info">
        <InfoIcon size="1.25rem" aria-label={t("noResultVideo.explanation")} role="img" />
        <Tooltip text={t("noResultVideo.explanation")} showOnFocus />
      </span>
    </div>
  );
}

// The analysed video with its time line below it, or a note that the record names no video; `look` is
// "results" (the default) or "library". The page is handed the video element (`onVideo`): the PDF report
// reads the length of the talk from it.
export default function ResultVideo(props) {
  const [video, setVideo] = createSignal();
  const look = () => LOOK[props.look] ?? LOOK.results;
  const found = (element) => {
    setVideo(element);
    props.onVideo?.(element);
  };
  return (
    <div data-testid="video-block">
      <Show when={props.presentation.video_path} fallback={<VideoNotFound class={look().noVideo} />}>
        <video
          ref={found}
          data-testid="result-video"
          class={look().video}
          src={convertFileSrc(props.presentation.video_path)}
          crossorigin="anonymous"
          controls
          prop:muted={true}
        />
        <DetectionTimeline video={video()} results={props.presentation} />
      </Show>
    </div>
  );
}
