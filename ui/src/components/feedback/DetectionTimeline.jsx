import { createEffect, createSignal, For, onCleanup } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import Tooltip from "../Tooltip.jsx";
import { gradeColor, lowerBodyPoses } from "./grades.js";

const EDGE_RADIUS = "0.5rem";

// Segments that touch an end of the bar follow its rounding there; the others get small corners.
export function cornerRadius(touchesStart, touchesEnd) {
  if (!touchesStart && !touchesEnd) return "2px";
  const left = touchesStart ? EDGE_RADIUS : "0";
  const right = touchesEnd ? EDGE_RADIUS : "0";
  return `${left} ${right} ${right} ${left}`;
}

const clamp = (value, low, high) => Math.min(Math.max(value, low), high);

// Where each shown detection lies on the bar, as fractions of the record's length. Switched-off
// poses are hidden whatever their grade, and gestures (graded by share, not by moments) are not drawn.
// A record of length 0 has nothing to place, and a detection with nothing on the bar (one that starts
// at or past the end, or has no frames) gets no segment: it would be a button of no width that Tab
// still stops at.
export function timelineSegments(record) {
  const length = record?.length;
  if (!length) return [];
  const hidden = record.feedback?.disabled ?? {};
  return (record.detections ?? [])
    .filter((detection) => !Object.hasOwn(hidden, detection.pose) && detection.pose !== "delivered_gestures")
    .flatMap((detection) => {
      // Kept inside the bar: the core may close a detection one frame past the end (a last window of
      // five still counts with four matches), and a share drawn past 100 % would run over the bar.
      // Clamped in frames, so that the fractions stay exact.
      const start = clamp(detection.start, 0, length);
      const position = start / length;
      const share = clamp(detection.len, 0, length - start) / length;
      if (!(share > 0)) return [];
      return [
        {
          pose: detection.pose,
          position,
          share,
          row: lowerBodyPoses.includes(detection.pose) ? "bottom" : "top",
          radius: cornerRadius(position === 0, position + share >= 0.99),
        },
      ];
    });
}

// The playhead's place; 0 until the video knows its duration.
export function playheadFraction(currentTime, duration) {
  const fraction = currentTime / duration;
  return Number.isFinite(fraction) ? fraction : 0;
}

// The bar under a video: `video` is the page's video element (it may come later), `results` the record.
export default function DetectionTimeline(props) {
  const { t } = useI18n();
  const [playhead, setPlayhead] = createSignal(0);

  // The page's video element may appear after the time line; follow it from the moment it exists.
  createEffect(() => {
    const video = props.video;
    if (!video) return;
    const follow = () => setPlayhead(playheadFraction(video.currentTime, video.duration));
    video.addEventListener("timeupdate", follow);
    onCleanup(() => video.removeEventListener("timeupdate", follow));
  });

  const seek = (position) => {
    const video = props.video;
    if (video && Number.isFinite(video.duration)) video.currentTime = video.duration * position;
  };

  return (
    <div data-testid="timeline" class="relative mt-2 h-16 w-full rounded-lg bg-black/20">
      <For each={timelineSegments(props.results)}>
        {(segment) => (
          <button
            type="button"
            data-testid="timeline-segment"
            data-pose={segment.pose}
            aria-label={t(`feedback.${segment.pose}.issue`)}
            class={`group absolute h-[45%] cursor-pointer hover:opacity-80 ${
              segment.row === "bottom" ? "bottom-1 bg-orange" : "top-1 bg-[#eab308]"
            }`}
            style={{
              left: `${segment.position * 100}%`,
              width: `${segment.share * 100}%`,
              "border-radius": segment.radius,
            }}
            onClick={() => seek(segment.position)}
          >
            <Tooltip
              position="top"
              text={
                <span class="flex items-center gap-2">
                  <span
                    data-testid="tooltip-dot"
                    class="size-3 shrink-0 rounded-full"
                    style={{ "background-color": gradeColor(props.results?.feedback?.items?.[segment.pose]) }}
                  />
                  {t(`feedback.${segment.pose}.issue`)}
                </span>
              }
            />
          </button>
        )}
      </For>
      <div
        data-testid="playhead"
        class="pointer-events-none absolute inset-y-0 z-10 w-0.5 bg-white"
        style={{ left: `${playhead() * 100}%` }}
      />
    </div>
  );
}
