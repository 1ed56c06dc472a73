import { createSignal } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import { CrossIcon, EyeIcon, GlobeIcon, MenuIcon, PersonCrossIcon, VideoCameraIcon } from "../icons.jsx";
import DisabledPosesSetting from "./DisabledPosesSetting.jsx";
import LanguageSetting from "./LanguageSetting.jsx";
import LongVideoSetting from "./LongVideoSetting.jsx";
import RecordingDirectorySetting from "./RecordingDirectorySetting.jsx";
import ReduceMotionSetting from "./ReduceMotionSetting.jsx";
import SettingsSection from "./SettingsSection.jsx";

// The settings button of the header and its sliding panel. The sections exist while the panel is
// closed too, so their start-up steps (storing the settings) run on every page load; the reduce-motion
// class is Root's, from the first frame.
export default function SettingsPanel() {
  const { t } = useI18n();
  const [open, setOpen] = createSignal(false);
  let opener;
  // The focus goes back to the settings button: a closed panel is inert and keeps none.
  const close = () => {
    const hadFocus = open() && opener.nextElementSibling.contains(document.activeElement);
    setOpen(false);
    if (hadFocus) opener.focus();
  };

  return (
    <>
      <button
        ref={opener}
        type="button"
        aria-label={t("options.title")}
        class="my-auto ml-auto rounded-xl border-2 border-gray-400 p-2"
        onClick={() => setOpen(true)}
      >
        <MenuIcon size="1.5rem" />
      </button>
      <div
        data-testid="settings-overlay"
        data-open={open() ? "true" : "false"}
        class={`fixed inset-0 z-20 flex transition-all duration-300 ${
          open() ? "bg-gray-600/20 backdrop-blur-sm" : "pointer-events-none bg-transparent"
        }`}
      >
        <div class="h-full w-1/5 md:w-3/5 2xl:w-3/4" onClick={close} />
        {/* Moved off screen while closed: inert, so Tab cannot walk into controls nobody sees. */}
        <aside
          attr:inert={open() ? undefined : ""}
          class={`h-full w-4/5 min-w-fit overflow-y-auto bg-primary p-8 transition-transform duration-300 md:w-2/5 2xl:w-1/4 ${
            open() ? "shadow-left" : "translate-x-full"
          }`}
        >
          <div class="mb-4 flex items-center">
            <h2 class="text-3xl">{t("options.title")}</h2>
            <button type="button" aria-label={t("buttons.close")} class="ml-auto" onClick={close}>
              <CrossIcon size="2rem" />
            </button>
          </div>
          <SettingsSection icon={GlobeIcon} text={t("options.language")}>
            <LanguageSetting />
          </SettingsSection>
          <SettingsSection icon={VideoCameraIcon} text="Video">
            <RecordingDirectorySetting />
            <LongVideoSetting />
          </SettingsSection>
          <SettingsSection icon={PersonCrossIcon} text={t("options.disabledPoses")}>
            <DisabledPosesSetting />
          </SettingsSection>
          <SettingsSection icon={EyeIcon} text={t("options.accessibility")}>
            <ReduceMotionSetting />
          </SettingsSection>
        </aside>
      </div>
    </>
  );
}
