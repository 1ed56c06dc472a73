import { render, screen } from "@solidjs/testing-library";
import { describe, expect, it } from "vitest";
import { dictionaries, I18nProvider, translate, useI18n } from "../src/i18n/index.jsx";
import { fallbackLanguage } from "../src/Root.jsx";

describe("translate", () => {
  it.each([
    ["nl", "options.lowDisk", { minutes: "12" }, "Je kan nog maar 12 minuten opnemen."],
    ["en", "options.lowDisk", { minutes: "12" }, "You can record for 12 more minutes."],
    ["nl", "home.library", undefined, "Bibliotheek"],
    ["en", "home.library", undefined, "Library"],
    ["nl", "results.random.0", undefined, "Dit is hoe je er vandaag bij stond!"],
    ["en", "results.titles.0", undefined, "THIS IS YOUR FEEDBACK!"],
    // a group or a list gives the whole key
    ["nl", "home", undefined, "home"],
    ["en", "months", undefined, "months"],
    ["en", "feedback.closed_position", undefined, "feedback.closed_position"],
    // a missing segment gives that segment
    ["nl", "home.subtitle", undefined, "subtitle"],
    ["en", "feedback.feet_neutral.issue", undefined, "feet_neutral"],
    ["nl", "results.random.7", undefined, "7"],
    ["nl", "nothing.at.all", undefined, "nothing"],
    // one segment deeper than a text gives that last segment, even one a text would answer to
    ["nl", "home.title.deeper", undefined, "deeper"],
    ["en", "title.0", undefined, "0"],
    ["en", "title.length", undefined, "length"],
    // names an object inherits are not keys
    ["en", "home.constructor", undefined, "constructor"],
    ["en", "toString", undefined, "toString"],
    // an unknown language, whatever the key
    ["de", "home.title", undefined, "Language doesn't exist!"],
    ["constructor", "home.title", undefined, "Language doesn't exist!"],
  ])("%s %s %j gives %j", (language, key, params, expected) => {
    expect(translate(dictionaries, language, key, params)).toBe(expected);
  });

  const dicts = {
    xx: {
      repeated: "{n} and {n}",
      two: "{a}-{b}",
      empty: "",
      group: { inner: "text {v}" },
    },
  };

  it.each([
    ["repeated", { n: "1" }, "1 and {n}"],
    ["two", { b: "B", a: "A" }, "A-B"],
    ["two", { a: "$&$1" }, "$&$1-{b}"],
    ["empty", undefined, "empty"],
    ["empty", { empty: "x" }, "empty"],
    ["group", { v: "1" }, "group"],
    ["group.{v}", { v: "filled" }, "filled"],
    ["group.inner", { v: 5 }, "text 5"],
    ["group.inner", { unused: "x" }, "text {v}"],
  ])("%s with %j gives %j", (key, params, expected) => {
    expect(translate(dicts, "xx", key, params)).toBe(expected);
  });

  it("names the long-video setting in the too-long toast of the current language", () => {
    const toast = (language) =>
      translate(dictionaries, language, "toast.upload.tooLong", {
        setting: translate(dictionaries, language, "options.longVideos"),
      });
    expect(toast("nl")).toBe(
      "De geselecteerde video is te lang. Je kan 'Lange video eenmalig toestaan' aanzetten in het opties menu om het eenmalig toe te staan.",
    );
    expect(toast("en")).toBe(
      "The selected video is too long. You can enable 'Allow long video once' in the options menu to allow it once.",
    );
  });
});

describe("fallbackLanguage", () => {
  it.each([
    ["nl-NL", "nl"],
    ["nl", "nl"],
    ["en-NL", "en"],
    ["fy-nl", "nl"],
    ["en-US", "en"],
    ["de-DE", "en"],
    ["", "en"],
  ])("%j gives %s", (webViewLanguage, expected) => {
    expect(fallbackLanguage(webViewLanguage)).toBe(expected);
  });
});

function Probe() {
  const { t, setLanguage, language, languageNames } = useI18n();
  return (
    <div>
      <h1>{t("home.library")}</h1>
      <p data-testid="language">{language()}</p>
      <p data-testid="names">{JSON.stringify(languageNames())}</p>
      <button onClick={() => setLanguage("en")}>en</button>
      <button onClick={() => setLanguage("nl")}>nl</button>
    </div>
  );
}

const renderProvider = (fallbackLang) =>
  render(() => (
    <I18nProvider fallbackLang={fallbackLang}>
      <Probe />
    </I18nProvider>
  ));

describe("I18nProvider", () => {
  it("starts in the fallback language and stores nothing until a language is chosen", () => {
    renderProvider("nl");
    expect(screen.getByRole("heading").textContent).toBe("Bibliotheek");
    expect(localStorage.getItem("app.language")).toBeNull();
  });

  it("prefers the stored language over the fallback", () => {
    localStorage.setItem("app.language", "en");
    renderProvider("nl");
    expect(screen.getByRole("heading").textContent).toBe("Library");
  });

  it("takes an empty stored value as none", () => {
    localStorage.setItem("app.language", "");
    renderProvider("en");
    expect(screen.getByTestId("language").textContent).toBe("en");
  });

  it("keeps a stored language without a dictionary, which setLanguage repairs", () => {
    localStorage.setItem("app.language", "de");
    renderProvider("nl");
    expect(screen.getByRole("heading").textContent).toBe("Language doesn't exist!");
    screen.getByText("nl").click();
    expect(screen.getByRole("heading").textContent).toBe("Bibliotheek");
    expect(localStorage.getItem("app.language")).toBe("nl");
  });

  it("switches every text at once and stores the choice", () => {
    renderProvider("nl");
    screen.getByText("en").click();
    expect(screen.getByRole("heading").textContent).toBe("Library");
    expect(screen.getByTestId("language").textContent).toBe("en");
    expect(localStorage.getItem("app.language")).toBe("en");
  });

  it("lists the languages in dictionary order with their own names", () => {
    renderProvider("en");
    expect(JSON.parse(screen.getByTestId("names").textContent)).toEqual([
      { id: "nl", display: "Nederlands" },
      { id: "en", display: "English" },
    ]);
  });
});
