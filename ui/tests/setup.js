import { cleanup } from "@solidjs/testing-library";
import { afterEach } from "vitest";

// jsdom has no scrolling; the router scrolls to the top after a route change.
window.scrollTo = () => {};

afterEach(() => {
  cleanup();
  localStorage.clear();
  document.documentElement.className = "";
  delete window.__OV__;
});
