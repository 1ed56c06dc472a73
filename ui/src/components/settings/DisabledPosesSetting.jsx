import { createEffect, createSignal, For } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import { optionsStore } from "../../store/options.js";
import { poses } from "../../store/poses.js";
import { BarChartIcon } from "../icons.jsx";
import Collapse from "./Collapse.jsx";
import Note from "./Note.jsx";
import SettingRow from "./SettingRow.jsx";

export default function DisabledPosesSetting() {
  const { t } = useI18n();
  const [disabled, setDisabled] = createSignal(optionsStore.get("disabled_poses", { array: true }));
  createEffect(() => optionsStore.set("disabled_poses", disabled()));

  // The most recently switched-off pose comes first.
  const toggle = (pose) => {
    const list = disabled();
    setDisabled(list.includes(pose) ? list.filter((name) => name !== pose) : [pose, ...list]);
  };

  return (
    <div>
      <For each={poses}>
        {(pose) => (
          <SettingRow
            text={t(`feedback.${pose}.issue`)}
            checked={disabled().includes(pose)}
            onClick={() => toggle(pose)}
          />
        )}
      </For>
      <Collapse open={disabled().length > 0}>
        <Note icon={BarChartIcon}>{t("options.noAdding")}</Note>
        <button
          type="button"
          class="mt-2 w-full rounded-xl bg-text px-4 py-2 text-primary"
          onClick={() => setDisabled([])}
        >
          {t("options.enableAll")}
        </button>
      </Collapse>
    </div>
  );
}
