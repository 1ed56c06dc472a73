import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import solid from "vite-plugin-solid";

const here = (path) => fileURLToPath(new URL(path, import.meta.url));

// The chunk that every page shares carries the page frame; name it after it rather than after whichever
// module the bundler happens to meet first.
function chunkFileName(chunk) {
  const shared = chunk.moduleIds.some((id) => id.endsWith("/src/components/Main.jsx"));
  return `assets/${shared ? "Main" : "[name]"}-[hash].js`;
}

export default defineConfig({
  plugins: [solid()],
  resolve: {
    alias: {
      // Font files come from npm packages; see README.md for their licences.
      "@fonts": here("./node_modules"),
    },
  },
  // The shell's development mode loads the page from this port.
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Pictures stay files of their own rather than being inlined into the scripts.
    assetsInlineLimit: 0,
    rollupOptions: {
      output: { chunkFileNames: chunkFileName },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{js,jsx}"],
    setupFiles: ["./tests/setup.js"],
    restoreMocks: true,
    // Above the waits of tests/setup.js, so a slow page import fails as a missing element, not a timeout.
    testTimeout: 30000,
  },
});
