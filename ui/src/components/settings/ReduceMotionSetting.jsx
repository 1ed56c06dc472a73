import { createEffect, createSignal } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import { applyReduceMotion, optionsStore } from "../../store/options.js";
import SettingRow from "./SettingRow.jsx";

export default function ReduceMotionSetting() {
  const { t } = useI18n();
  const [reduced, setReduced] = createSignal(optionsStore.is("reduce_motion"));
  createEffect(() => {
    applyReduceMotion(reduced());
    optionsStore.set("reduce_motion", reduced());
  });
  return (
    <SettingRow text={t("options.reduceMotion")} checked={reduced()} onClick={() => setReduced(!reduced())} />
  );
}
