import { cleanup, configure } from "@solidjs/testing-library";
import { afterEach } from "vitest";

// Pages are loaded lazily: on a busy machine (the native build running beside the tests) the first
// import of a page module takes seconds, far past the library's default wait of one second.
configure({ asyncUtilTimeout: 10000 });

// jsdom has no scrolling; the router scrolls to the top after a route change.
window.scrollTo = () => {};

afterEach(() => {
  cleanup();
  localStorage.clear();
  sessionStorage.clear();
  document.documentElement.className = "";
  delete window.__OV__;
});
