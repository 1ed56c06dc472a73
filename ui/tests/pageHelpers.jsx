// What the page tests share: a page rendered under the router in a language, and a record as the core
// sends it, named after a video with characters outside Latin-1.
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

export function record(extra = {}) {
  return {
    feedback: { empty: false, gestures_perc: 0.2, items: { closed_position: 2, delivered_gestures: 1 } },
    detections: [{ pose: "closed_position", len: 10, start: 0 }],
    date: 1765584000000,
    group: "no-group",
    version: "1.0.0",
    length: 30,
    video_path: "/home/me/Videos/Bob’s talk – v2.mp4",
    title: "Bob’s talk – v2.mp4",
    entry: "Bob’s talk – v2.mp4-1765584000000",
    reflection: {},
    ...extra,
  };
}

