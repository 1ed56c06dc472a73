import { For } from "solid-js";
import { useI18n } from "../../i18n/index.jsx";
import SettingRow from "./SettingRow.jsx";

export default function LanguageSetting() {
  const { languageNames, language, setLanguage } = useI18n();
  return (
    <div role="radiogroup">
      <For each={languageNames()}>
        {(entry) => (
          <SettingRow
            round
            text={entry.display}
            checked={language() === entry.id}
            onClick={() => setLanguage(entry.id)}
          />
        )}
      </For>
    </div>
  );
}
