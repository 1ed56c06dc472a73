import { createSignal, For, Show } from "solid-js";
import { Dynamic } from "solid-js/web";
import { useI18n } from "../i18n/index.jsx";
import Button from "./Button.jsx";
import Dialog from "./Dialog.jsx";
import { CheckIcon } from "./icons.jsx";
import { CameraIcon, CropIcon, GroupIcon, InfoIcon, TrendingUpIcon } from "./pageIcons.jsx";

const INTRODUCTION_KEY = "app.introduction";

const TIPS = [
  { icon: GroupIcon, key: "upload.tutorial.noOtherPeople" },
  { icon: CropIcon, key: "upload.tutorial.fillScreen" },
  { icon: TrendingUpIcon, key: "upload.tutorial.preventWalking" },
];

// The recording-tips button and its dialog. The dialog opens by itself until the user has confirmed
// it once with its continue button; closing it any other way shows it again on the next visit.
export default function InstructionModal() {
  const { t } = useI18n();
  const [open, setOpen] = createSignal(!localStorage.getItem(INTRODUCTION_KEY));

  const confirm = () => {
    setOpen(false);
    localStorage.setItem(INTRODUCTION_KEY, "true");
  };

  return (
    <>
      <Button icon={InfoIcon} type="transparent" class="mt-6 w-fit" onClick={() => setOpen(true)}>
        {t("upload.tutorial.button")}
      </Button>
      <Show when={open()}>
        <Dialog
          testId="instruction-modal"
          label={t("upload.tutorial.title")}
          onDismiss={() => setOpen(false)}
          class="w-4/5 rounded-2xl bg-primary p-8 shadow-xl lg:w-1/2"
        >
          <div class="flex items-center gap-3">
            <CameraIcon size="1.75rem" class="shrink-0" />
            <h2 class="text-2xl">{t("upload.tutorial.title")}</h2>
            <p class="ml-auto text-sm text-gray-500">{t("upload.tutorial.subtitle")}</p>
          </div>
          <div class="my-8 grid grid-cols-3 gap-6">
            <For each={TIPS}>
              {(tip) => (
                <div class="flex flex-col items-center gap-3 text-center">
                  <Dynamic component={tip.icon} size="2.5rem" class="text-orange" />
                  <p>{t(tip.key)}</p>
                </div>
              )}
            </For>
          </div>
          <div class="flex justify-center">
            <Button icon={CheckIcon} onClick={confirm} data-autofocus>
              {t("upload.tutorial.continue")}
            </Button>
          </div>
        </Dialog>
      </Show>
    </>
  );
}
