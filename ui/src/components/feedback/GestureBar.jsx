import { ArrowUpIcon } from "./icons.jsx";

// The text that places a gesture share among the bands. The bands follow the core's grading, but the
// edges compare the other way round: exactly 0.16 reads as the right amount here while the core
// grades it 1.
export function gestureTextKey(share) {
  if (share < 0.16) return "feedback.delivered_gestures.little";
  if (share > 0.32) return "feedback.delivered_gestures.much";
  return "feedback.delivered_gestures.perfect";
}

// Red for too few or too many gestures, yellow closer in, green for the right amount; the marker
// shows where this presentation's share lies.
export default function GestureBar(props) {
  const at = () => `${props.gestures * 100}%`;
  return (
    <div class="relative my-4 h-4 w-full" data-testid="gesture-bar">
      <div class="absolute inset-0 rounded-full bg-red" />
      <div class="absolute inset-y-0 bg-[#eab308]" style={{ left: "8%", width: "36%" }} />
      <div class="absolute inset-y-0 bg-[#22c55e]" style={{ left: "16%", width: "16%" }} />
      <div
        data-testid="gesture-marker"
        class="absolute inset-y-0 w-0.5 -translate-x-1/2 bg-black/50"
        style={{ left: at() }}
      />
      <ArrowUpIcon
        size="1rem"
        color="black"
        class="absolute top-full -translate-x-1/2 scale-125"
        style={{ left: at() }}
        aria-hidden="true"
      />
    </div>
  );
}
