import { Match, Switch } from "solid-js";
import { RecordIcon, StopIcon } from "../../components/cameraIcons.jsx";
import { SpinnerIcon } from "../../components/pageIcons.jsx";
import { useI18n } from "../../i18n/index.jsx";

// The round record, stop and wait button. It takes clicks only while it shows record or stop: an empty
// button (no frame yet) or the wait spinner after stop has nothing to start.
export default function RecordButton(props) {
  const { t } = useI18n();
  const active = () => props.is.ready() || props.is.recording();
  return (
    <button
      type="button"
      data-testid="record-button"
      class="mx-auto flex h-full items-center justify-center rounded-full disabled:cursor-default"
      disabled={props.disabled || !active()}
      onClick={() => props.onClick()}
    >
      <Switch>
        <Match when={props.is.ready()}>
          <RecordIcon size="4rem" class="text-orange" title={t("upload.film")} />
        </Match>
        <Match when={props.is.recording()}>
          <StopIcon size="4rem" class="text-red" />
        </Match>
        <Match when={props.is.finished()}>
          <span class="flex flex-col items-center text-orange">
            <SpinnerIcon size="2.5rem" class="animate-spin" />
            <span>{t("upload.justAMoment")}...</span>
          </span>
        </Match>
      </Switch>
    </button>
  );
}
