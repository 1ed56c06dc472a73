import { createSignal, Show } from "solid-js";
import { invoke } from "../../bridge.js";
import { useI18n } from "../../i18n/index.jsx";
import { optionsStore } from "../../store/options.js";
import { openDialog, pathSeparator, videoDirectory } from "../../store/shell.js";
import { FolderIcon, WarningIcon } from "../icons.jsx";
import Note from "./Note.jsx";

// A minute of recording takes about 30 MiB; the warning shows below an hour of room.
const BYTES_PER_MINUTE = 1024 * 1024 * 30;
const WARN_BELOW_MINUTES = 60;

export function lastComponent(path, separator) {
  const last = path.slice(path.lastIndexOf(separator) + 1);
  return last || path;
}

export default function RecordingDirectorySetting() {
  const { t } = useI18n();
  const [folder, setFolder] = createSignal("");
  const [minutes, setMinutes] = createSignal(null);

  async function useFolder(path) {
    optionsStore.set("out_dir", path);
    setFolder(path);
    try {
      // Answers may arrive out of order when folders are chosen quickly; each one updates the warning.
      const free = await invoke("get_disk_space", { path });
      setMinutes(free / BYTES_PER_MINUTE);
    } catch (error) {
      console.error("get_disk_space failed:", error);
    }
  }

  // Every page start writes the folder again; a stored folder wins over the user's video folder.
  (async () => {
    let videos = "";
    try {
      videos = await videoDirectory();
    } catch (error) {
      console.error("The video folder could not be resolved:", error);
    }
    const path = optionsStore.get("out_dir", { def: videos });
    if (path) await useFolder(path);
  })();

  async function choose() {
    try {
      const chosen = await openDialog({ multiple: false, directory: true });
      if (typeof chosen === "string" && chosen) await useFolder(chosen);
    } catch (error) {
      console.error("The folder dialog failed:", error);
    }
  }

  return (
    <div>
      <button type="button" class="flex w-full items-center gap-4 py-2 text-left" onClick={choose}>
        <span class="flex-1">{t("options.recordingPath")}</span>
        <span class="flex max-w-[50%] items-center gap-2 rounded-md border-2 border-text px-2 py-1">
          <span class="truncate" data-testid="recording-folder">
            {folder() ? lastComponent(folder(), pathSeparator()) : ""}
          </span>
          <FolderIcon class="shrink-0" />
        </span>
      </button>
      <Show when={minutes() !== null && minutes() < WARN_BELOW_MINUTES}>
        <Note icon={WarningIcon}>
          {t("options.lowDisk", { minutes: String(Math.floor(minutes())) })}
        </Note>
      </Show>
    </div>
  );
}
