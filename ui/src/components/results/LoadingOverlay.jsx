import { createSignal, onCleanup, Show } from "solid-js";
import magic from "../../assets/images/Magic.svg";
import { listen } from "../../bridge.js";
import { failureKey } from "../../failures.js";
import { useI18n } from "../../i18n/index.jsx";
import Button from "../Button.jsx";
import FailureDetail from "../FailureDetail.jsx";
import { AlertIcon, SpinnerIcon } from "../pageIcons.jsx";
import Step from "../Step.jsx";
import { barWidth, loadingPercent } from "./results.js";

// The cover of the results page until the record arrives: the analysis progress, or, once the page
// knows the analysis failed (`failure`: {code, detail}), a heading that says so, the reason in the
// page's language, the core's own words folded away, and the way back instead of waiting for ever. With
// `origin` "recording" (the record page sent "stop") the failure is the recording's and the way back
// leads to the record page; otherwise it is an upload's, back to the upload page.
export default function LoadingOverlay(props) {
  const { t } = useI18n();
  const [percent, setPercent] = createSignal(0);
  const failure = () => props.failure ?? null;
  const recording = () => props.origin === "recording";

  onCleanup(
    listen("processing-loading", (event) => {
      const [done, total] = Array.isArray(event.payload) ? event.payload : [];
      setPercent(loadingPercent(done, total));
    }),
  );

  return (
    <div data-testid="loading-overlay" class="fixed inset-0 z-50 flex flex-col bg-primary px-8 py-8 lg:px-32">
      <Step step={3} href="/upload" spaced />
      <div class="mt-4 flex flex-1 flex-col items-center justify-center gap-8 rounded-3xl border-2 border-dashed border-orange p-8">
        <Show
          when={failure() === null}
          fallback={
            <div data-testid="processing-failed" role="alert" class="flex flex-col items-center gap-4 text-center">
              <AlertIcon size="3rem" class="text-orange" />
              <h1 class="text-3xl font-semibold">
                {t(recording() ? "recording.analysisFailed" : "processing.failed")}
              </h1>
              <p data-testid="failure-reason" class="max-w-xl text-lg">
                {t(failureKey(failure().code, props.origin))}
              </p>
              <FailureDetail detail={failure().detail} />
              <Button href={recording() ? "/record" : "/upload"}>
                {t(recording() ? "recording.again" : "processing.chooseOther")}
              </Button>
            </div>
          }
        >
          <h1 class="text-center text-3xl font-semibold">{t("loading.analysingVideo")}</h1>
          <img src={magic} alt="" class="hidden h-48 xl:block" />
          <Show
            when={percent() > 0}
            fallback={
              <p class="flex items-center gap-2 text-lg" data-testid="spinner">
                <SpinnerIcon size="1.5rem" class="animate-spin" />
                {t("upload.justAMoment")}...
              </p>
            }
          >
            <div class="flex w-full flex-col items-center gap-3 xl:w-1/2" data-testid="progress">
              <p class="text-center text-lg">{t("loading.title")}...</p>
              <div
                role="progressbar"
                aria-valuemin="0"
                aria-valuemax="100"
                aria-valuenow={percent()}
                class="h-4 w-full overflow-hidden rounded-full bg-[#D9D9D9]"
              >
                <div
                  class="h-full rounded-full bg-orange transition-all duration-1000"
                  style={{ width: `${barWidth(percent())}%` }}
                />
              </div>
            </div>
          </Show>
        </Show>
      </div>
    </div>
  );
}
