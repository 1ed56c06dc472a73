import { createSignal, Show } from "solid-js";
import { dictionaries, useI18n } from "../../i18n/index.jsx";
import { library } from "../../store/library.js";
import { notifyError, notifySuccess } from "../../toasts.js";
import { ChevronUpIcon } from "../icons.jsx";
import GestureBar, { gestureTextKey } from "./GestureBar.jsx";
import { gradeColor, textVariant } from "./grades.js";
import { SparkleIcon } from "./icons.jsx";

// A pose from a record of another version may have no texts in this one; `t` would then show the
// bare pose name, so the dictionary itself is asked.
export function hasPoseTexts(language, pose) {
  const dictionary = dictionaries[language];
  const issue = dictionary?.feedback?.[pose]?.issue;
  return typeof issue === "string" && issue !== "";
}

// The four texts of a card in the current language.
export function cardTexts(t, language, pose, grade) {
  if (!hasPoseTexts(language, pose)) {
    return { missing: true, title: t("feedback.missing.issue"), what: t("feedback.missing.what"), why: "", tip: "" };
  }
  const variant = textVariant(grade);
  const text = (name) => (variant ? t(`feedback.${pose}.${variant}.${name}`) : "");
  return {
    missing: false,
    title: t(`feedback.${pose}.issue`),
    what: text("what"),
    why: text("why"),
    tip: grade === 0 ? "" : text("hint"),
  };
}

export default function FeedbackCard(props) {
  const { t, language } = useI18n();
  const [open, setOpen] = createSignal(false);
  const texts = () => cardTexts(t, language(), props.pose, props.index);
  let opened;

  // The whole card toggles, except its opened part, where the user reads and types.
  const toggle = (event) => {
    if (opened?.contains(event.target)) return;
    setOpen(!open());
  };

  // Stored exactly as typed: the library keeps any character.
  const onInput = (event) => {
    const record = props.presentation;
    if (!record.reflection) record.reflection = {};
    record.reflection[props.pose] = event.currentTarget.value;
    props.onReflectionChange?.(props.pose, event.currentTarget.value);
  };

  // A committed reflection stores the whole record; the user hears whether it really was.
  const onChange = async () => {
    if (await library.save(props.presentation)) notifySuccess(t("results.reflection.saved"));
    else notifyError(t("toast.presentation.error"));
  };

  const showGestures = () => props.pose === "delivered_gestures" && !!props.gestures;

  return (
    <div
      data-testid="feedback-card"
      data-pose={props.pose}
      class={`cursor-pointer rounded-xl bg-white p-4 shadow ${props.disabled ? "brightness-90" : ""}`}
      onClick={toggle}
    >
      <button type="button" aria-expanded={open()} class="flex w-full items-center gap-4 text-left">
        <span
          data-testid="grade-dot"
          class="size-4 shrink-0 rounded-full"
          style={{ "background-color": gradeColor(props.index) }}
        />
        <span class="flex flex-col">
          <span class="text-lg font-semibold">{texts().title}</span>
          <span>{texts().what}</span>
        </span>
        <ChevronUpIcon
          size="1.25rem"
          data-testid="card-chevron"
          class={`ml-auto shrink-0 transition-transform duration-300 ${
            open() && !texts().missing ? "" : "rotate-180"
          }`}
        />
      </button>
      <Show when={open()}>
        <div ref={opened} class="mt-4 flex cursor-auto flex-col gap-4 xl:flex-row" data-testid="card-details">
          <div class="flex flex-1 flex-col">
            <Show when={showGestures()}>
              <p class="font-semibold">{t("feedback.where")}</p>
              <p>{t(gestureTextKey(props.gestures))}</p>
              <GestureBar gestures={props.gestures} />
            </Show>
            <p class="font-semibold">{t("feedback.why")}</p>
            <p>{texts().why}</p>
            <label class="mt-4 flex flex-col gap-2">
              <span class="text-lg font-semibold">{t("results.reflection.title")}</span>
              <textarea
                class="h-32 w-full select-text rounded-lg border-2 p-2 text-gray-800 placeholder:italic"
                placeholder={t("results.reflection.description")}
                value={props.presentation.reflection?.[props.pose] ?? ""}
                onInput={onInput}
                onChange={onChange}
              />
            </label>
          </div>
          <Show when={props.index !== 0}>
            <div class="rounded-xl bg-[#7c3aed] p-4 text-primary xl:w-2/5" data-testid="card-tip">
              <p class="flex items-center gap-2 font-semibold">
                <SparkleIcon size="1.25rem" aria-hidden="true" />
                Tip!
              </p>
              <p class="mt-2">{texts().tip}</p>
            </div>
          </Show>
        </div>
      </Show>
    </div>
  );
}
