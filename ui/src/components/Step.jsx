import { A } from "@solidjs/router";
import { Show } from "solid-js";
import { useI18n } from "../i18n/index.jsx";
import { ChevronLeftIcon } from "./icons.jsx";

// The back link (a router link: no page reload) and the step line of a page.
export default function Step(props) {
  const { t } = useI18n();
  return (
    <div class="flex mb-4 xl:mb-6 text-text">
      <A href={props.href} class="rounded-lg border-2 border-gray-400">
        <ChevronLeftIcon size="1rem" class="m-1.5" />
      </A>
      <p class={`my-auto ${props.spaced ? "ml-auto" : "ml-4"}`}>
        <Show when={props.step} fallback={props.text}>
          {t("upload.step")} {props.step} {t("upload.of")} 4
        </Show>
      </p>
    </div>
  );
}
