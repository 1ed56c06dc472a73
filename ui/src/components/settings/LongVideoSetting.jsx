import { createEffect, createSignal } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import { optionsStore } from "../../store/options.js";
import { WrenchIcon } from "../icons.jsx";
import Collapse from "./Collapse.jsx";
import Note from "./Note.jsx";
import SettingRow from "./SettingRow.jsx";

export default function LongVideoSetting() {
  const { t } = useI18n();
  const [allowed, setAllowed] = createSignal(optionsStore.is("long_videos"));
  createEffect(() => optionsStore.set("long_videos", allowed()));
  return (
    <div>
      <SettingRow text={t("options.longVideos")} checked={allowed()} onClick={() => setAllowed(!allowed())} />
      <Collapse open={allowed()}>
        <Note icon={WrenchIcon}>{t("options.experimental")}</Note>
      </Collapse>
    </div>
  );
}
