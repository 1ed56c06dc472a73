import { render } from "solid-js/web";
import Root, { fallbackLanguage } from "./Root.jsx";
import "./styles/index.css";

render(() => <Root fallbackLang={fallbackLanguage(navigator.language)} />, document.getElementById("root"));
