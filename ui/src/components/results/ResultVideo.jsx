import { createSignal, Show } from "solid-js";
import { convertFileSrc } from "../../bridge.js";
import { useI18n } from "../../i18n/index.jsx";
import DetectionTimeline from "../feedback/DetectionTimeline.jsx";
import { InfoIcon } from "../pageIcons.jsx";
import Tooltip from "../Tooltip.jsx";

function VideoNotFound() {
  const { t } = useI18n();
  return (
    <div class="flex items-center gap-2 rounded-xl bg-gray-400/20 p-4" data-testid="no-video">
      <p>{t("noResultVideo.title")}</p>
      <span class="group relative" tabindex="0">
        <InfoIcon size="1.25rem" aria-label={t("noResultVideo.explanation")} role="img" />
        <Tooltip text={t("noResultVideo.explanation")} />
      </span>
    </div>
  );
}

// The analysed video with its time line below it, or a note that the record names no video. The page
// is handed the video element (`onVideo`): the PDF report reads the length of the talk from it.
export default function ResultVideo(props) {
  const [video, setVideo] = createSignal();
  const found = (element) => {
    setVideo(element);
    props.onVideo?.(element);
  };
  return (
    <Show when={props.presentation.video_path} fallback={<VideoNotFound />}>
      <video
        ref={found}
        data-testid="result-video"
        class="aspect-video w-full rounded-xl bg-black"
        src={convertFileSrc(props.presentation.video_path)}
        crossorigin="anonymous"
        controls
        prop:muted={true}
      />
      <DetectionTimeline video={video()} results={props.presentation} />
    </Show>
  );
}
