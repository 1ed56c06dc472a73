import { lazy } from "solid-js";

// Each page module is fetched the first time its route is shown. "/*" takes every address no other
// route takes, so "/home" and unknown addresses land on the home page.
export const routes = [
  { path: "/start", component: lazy(() => import("./pages/Start.jsx")) },
  { path: "/upload", component: lazy(() => import("./pages/Upload.jsx")) },
  { path: "/record", component: lazy(() => import("./pages/Record.jsx")) },
  { path: "/results", component: lazy(() => import("./pages/Results.jsx")) },
  { path: "/library", component: lazy(() => import("./pages/Library.jsx")) },
  { path: "/library-results/:id/", component: lazy(() => import("./pages/LibraryResults.jsx")) },
  { path: "/*", component: lazy(() => import("./pages/App.jsx")) },
];
