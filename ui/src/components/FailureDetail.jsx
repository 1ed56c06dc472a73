import { Show } from "solid-js";
import { useI18n } from "../i18n/index.jsx";

// The core's own words for a failure, folded away under a heading in the page's language: they help
// whoever looks into the problem, but are English and technical, so the page does not lead with them.
export default function FailureDetail(props) {
  const { t } = useI18n();
  return (
    <Show when={props.detail}>
      <details data-testid="failure-detail" class="max-w-xl text-sm text-gray-500">
        <summary class="cursor-pointer">{t("processing.details")}</summary>
        <p class="mt-1 break-words font-mono text-xs [-webkit-user-select:text] [user-select:text]">{props.detail}</p>
      </details>
    </Show>
  );
}
