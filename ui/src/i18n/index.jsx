import { createContext, createSignal, useContext } from "solid-js";
import nl from "./nl.js";
import en from "./en.js";

// Dictionary order is the order of the language list in the settings.
export const dictionaries = { nl, en };

const LANGUAGE_KEY = "app.language";

// Looks a key up in one dictionary. A missing key never fails: the missing segment (or, for a group or
// a list, the whole key) is shown instead, so a page shows a bare word rather than breaking.
export function translate(dicts, language, key, params) {
  const dictionary = Object.hasOwn(dicts, language) ? dicts[language] : undefined;
  if (!dictionary) return "Language doesn't exist!";

  let node = dictionary;
  let result;
  for (const segment of key.split(".")) {
    // Only the dictionary's own groups and lists are descended into; an empty text counts as missing.
    const next =
      node !== null && typeof node === "object" && Object.hasOwn(node, segment) ? node[segment] : undefined;
    if (!next) {
      result = segment;
      break;
    }
    node = next;
  }
  if (result === undefined) result = typeof node === "string" ? node : key;

  if (params) {
    // Only the first occurrence of each placeholder is filled; a function replacement keeps "$" in a
    // value from being read as a replacement pattern.
    for (const [name, value] of Object.entries(params)) {
      result = result.replace(`{${name}}`, () => String(value));
    }
  }
  return result;
}

const I18nContext = createContext();

export function I18nProvider(props) {
  const stored = localStorage.getItem(LANGUAGE_KEY);
  const [language, setCurrent] = createSignal(stored ? stored : props.fallbackLang);

  const value = {
    t: (key, params) => translate(dictionaries, language(), key, params),
    setLanguage: (id) => {
      setCurrent(id);
      localStorage.setItem(LANGUAGE_KEY, id);
    },
    language,
    languageNames: () => Object.entries(dictionaries).map(([id, dict]) => ({ id, display: dict.title })),
  };

  return <I18nContext.Provider value={value}>{props.children}</I18nContext.Provider>;
}

export function useI18n() {
  const context = useContext(I18nContext);
  if (!context) throw new Error("useI18n must be used inside an I18nProvider");
  return context;
}
