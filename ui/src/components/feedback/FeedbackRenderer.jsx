import { createSignal, For, Show } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import { ChevronUpIcon } from "../icons.jsx";
import FeedbackCard from "./FeedbackCard.jsx";

// The entries of feedback.items from good to point to improve; the sort is stable, so poses with the
// same grade keep the record's order.
export function orderedItems(items) {
  return Object.entries(items ?? {}).sort(([, a], [, b]) => a - b);
}

export default function FeedbackRenderer(props) {
  const { t } = useI18n();
  const [showDisabled, setShowDisabled] = createSignal(false);
  const feedback = () => props.presentation?.feedback;
  const disabled = () => Object.entries(feedback()?.disabled ?? {});

  const card = ([pose, grade], isDisabled) => (
    <FeedbackCard
      presentation={props.presentation}
      gestures={feedback().gestures_perc}
      pose={pose}
      index={grade}
      disabled={isDisabled}
      onReflectionChange={props.onReflectionChange}
    />
  );

  return (
    <div class="flex flex-col gap-4" data-testid="feedback-cards">
      <For each={orderedItems(feedback()?.items)}>{(entry) => card(entry, false)}</For>
      <Show when={disabled().length > 0}>
        <button
          type="button"
          aria-expanded={showDisabled()}
          class="mx-auto flex items-center gap-2 rounded-xl bg-gray-400/20 px-4 py-2 text-gray-600"
          onClick={() => setShowDisabled(!showDisabled())}
        >
          {t("options.disabledPoses")}
          <ChevronUpIcon
            size="1rem"
            class={`transition-transform duration-300 ${showDisabled() ? "" : "rotate-180"}`}
          />
        </button>
        <Show when={showDisabled()}>
          <For each={disabled()}>{(entry) => card(entry, true)}</For>
        </Show>
      </Show>
    </div>
  );
}
