import { createSignal } from "solid-js";
import { Toaster } from "solid-toast";
import AppRouter from "./AppRouter.jsx";
import { appVersion } from "./bridge.js";
import { I18nProvider } from "./i18n/index.jsx";
import { applyReduceMotion } from "./store/options.js";

export const BUILD_CODE = "6cba85de38";

export function fallbackLanguage(webViewLanguage) {
  return webViewLanguage.includes("nl") ? "nl" : "en";
}

export default function Root(props) {
  applyReduceMotion();
  const [version, setVersion] = createSignal("");
  appVersion().then(
    (text) => setVersion(`v${text} (${BUILD_CODE})`),
    (error) => console.error("The app version could not be read:", error),
  );

  return (
    <I18nProvider fallbackLang={props.fallbackLang}>
      <div class="relative">
        <p class="absolute text-black/20 right-2 bottom-2 text-xs" data-testid="version">
          {version()}
        </p>
        <Toaster position="top-center" />
        <AppRouter />
      </div>
    </I18nProvider>
  );
}
