import { BanIcon } from "../../components/cameraIcons.jsx";
import FailureDetail from "../../components/FailureDetail.jsx";

// Why filming is not possible here: a missing camera, a refused permission, a slow machine, or the
// reason the core's camera session ended with (then `detail` holds the core's own words). The title
// is the camera check's unless a recording had begun and failed.
export default function Unavailable(props) {
  return (
    <div data-testid="camera-unavailable" class="flex flex-col items-center gap-3 p-8 text-center text-text">
      <BanIcon size="5rem" class="text-orange" />
      <p class="text-xl font-bold" data-testid="unavailable-title">
        {props.title}
      </p>
      <p data-testid="unavailable-reason">{props.text}</p>
      <FailureDetail detail={props.detail} />
    </div>
  );
}
