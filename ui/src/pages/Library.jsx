import { A } from "@solidjs/router";
import { For, Show } from "solid-js";
import LibraryCardMenu from "../components/library/LibraryCardMenu.jsx";
import Main from "../components/Main.jsx";
import Step from "../components/Step.jsx";
import { useI18n } from "../i18n/index.jsx";
import { library } from "../store/library.js";

// The record's date and time as the web view's own locale writes them (not the interface language),
// without the seconds: in Dutch "14-3-2025, 09:05". Dropping the seconds part rather than the last
// characters keeps a 12-hour clock's AM or PM.
export function cardDateText(date, locale) {
  const parts = new Intl.DateTimeFormat(locale, {
    year: "numeric",
    month: "numeric",
    day: "numeric",
    hour: "numeric",
    minute: "numeric",
    second: "numeric",
  }).formatToParts(new Date(date));
  const seconds = parts.findIndex((part) => part.type === "second");
  if (seconds > 0) parts.splice(seconds - 1, 2);
  return parts.map((part) => part.value).join("");
}

// An entry is the file name and the date, so it may hold spaces, "%" or "?": it travels encoded.
export function libraryResultsHref(entry) {
  return `/library-results/${encodeURIComponent(entry)}/`;
}

export default function Library() {
  const { t } = useI18n();
  // Read once per visit; a deletion reloads the page, which reads them again.
  const records = library.get();

  return (
    <Main>
      <div class="w-full">
        <Step href="/home" text={t("home.library")} />
        <div class="mt-8 grid grid-cols-3 gap-4" data-testid="library-grid">
          <Show when={records.length > 0} fallback={<p>{t("library.noPresentations")}</p>}>
            <For each={records}>
              {(record) => (
                <LibraryCardMenu entry={record.entry}>
                  <A
                    href={libraryResultsHref(record.entry)}
                    data-testid="library-card"
                    class="block truncate rounded-xl bg-white px-6 py-4 shadow-md"
                  >
                    <p class="truncate text-sm">{cardDateText(record.date)}</p>
                    <p class="truncate text-xl font-bold">{record.title}</p>
                  </A>
                </LibraryCardMenu>
              )}
            </For>
          </Show>
        </div>
      </div>
    </Main>
  );
}
