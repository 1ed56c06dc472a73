// What the page tests share: a page rendered under the router in a language (the records they show
// come from records.js).
import { Route, Router } from "@solidjs/router";
import { render } from "@solidjs/testing-library";
import { I18nProvider, useI18n } from "../src/i18n/index.jsx";

// Answers the render's result and setLanguage, which switches the language as the settings panel does.
export function renderPage(Page, language = "nl", path = "/") {
  window.history.replaceState(null, "", path);
  let i18n;
  const Language = () => {
    i18n = useI18n();
    return null;
  };
  const view = render(() => (
    <I18nProvider fallbackLang={language}>
      <Language />
      <Router>
        <Route path="/*" component={Page} />
      </Router>
    </I18nProvider>
  ));
  return { ...view, setLanguage: (id) => i18n.setLanguage(id) };
}

export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
