import { render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "./fakeBridge.js";

// Each page module is replaced by a marker, so that this checks the route table alone.
const marker = (name) => ({ default: () => <h1 data-page={name}>{name}</h1> });
vi.mock("../src/pages/App.jsx", () => marker("App"));
vi.mock("../src/pages/Start.jsx", () => marker("Start"));
vi.mock("../src/pages/Upload.jsx", () => marker("Upload"));
vi.mock("../src/pages/Record.jsx", () => marker("Record"));
vi.mock("../src/pages/Results.jsx", () => marker("Results"));
vi.mock("../src/pages/Library.jsx", () => marker("Library"));
vi.mock("../src/pages/LibraryResults.jsx", () => ({
  default: (props) => <h1 data-page="LibraryResults">{decodeURIComponent(props.params.id)}</h1>,
}));

const { default: AppRouter } = await import("../src/AppRouter.jsx");

afterEach(() => {
  window.history.replaceState(null, "", "/");
});

describe("route table", () => {
  it.each([
    ["/", "App"],
    ["/home", "App"],
    ["/no/such/page", "App"],
    ["/start", "Start"],
    ["/upload", "Upload"],
    ["/record", "Record"],
    ["/results", "Results"],
    ["/library", "Library"],
    ["/library-results/talk.mp4-1700000000000/", "LibraryResults"],
    ["/library-results/talk.mp4-1700000000000", "LibraryResults"],
  ])("%s shows %s", async (path, page) => {
    installFakeBridge();
    window.history.replaceState(null, "", path);
    render(() => <AppRouter />);
    const heading = await screen.findByRole("heading", { level: 1 });
    expect(heading.dataset.page).toBe(page);
  });

  it("hands the stored result's entry to its page", async () => {
    installFakeBridge();
    window.history.replaceState(null, "", `/library-results/${encodeURIComponent("my talk.mp4-1700000000000")}/`);
    render(() => <AppRouter />);
    expect((await screen.findByRole("heading", { level: 1 })).textContent).toBe("my talk.mp4-1700000000000");
  });
});
