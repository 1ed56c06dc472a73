import { Router } from "@solidjs/router";
import { listen } from "./bridge.js";
import { loadPage } from "./navigation.js";
import { routes } from "./routes.js";

export default function AppRouter() {
  // The core names the next page when an analysis starts; a full load gives that page a fresh start
  // so it can listen for the coming progress and results. Registered once per page load.
  listen("processing-navigate", (event) => loadPage(`/${event.payload}`));

  return (
    <div class="min-h-screen overflow-hidden bg-primary">
      <Router>{routes}</Router>
    </div>
  );
}
