import { describe, expect, it } from "vitest";
import { loadBridgeScript } from "./fakeBridge.js";

// The page half of the bridge as the shell injects it: events of an analysis that arrive while no page
// listens are kept in the window's session storage and handed to the first listener, in this page or
// the next; "processing-navigate" drops them.
const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

function recorder(bridge, event) {
  const seen = [];
  const id = bridge.listen(event, (message) => seen.push(message));
  return { seen, id };
}

describe("held events", () => {
  it.each([
    ["in the same page", (first) => first],
    ["in the next page of the window", () => loadBridgeScript()],
  ])("hands the last unheard analysis event of each name to the first listener only, %s", async (_, nextPage) => {
    const page = loadBridgeScript();
    page.__deliver("processing-loading", [4, 120]);
    page.__deliver("processing-loading", [60, 120]);
    page.__deliver("processing-error", { code: "cannot_open", reason: "gone" });
    const later = nextPage(page);

    const first = recorder(later, "processing-loading");
    expect(first.seen).toEqual([]); // not before listen has answered with its id
    await tick();
    expect(first.seen).toEqual([{ event: "processing-loading", payload: [60, 120] }]);

    const second = recorder(later, "processing-loading");
    const error = recorder(later, "processing-error");
    await tick();
    expect(second.seen).toEqual([]);
    expect(error.seen).toEqual([{ event: "processing-error", payload: { code: "cannot_open", reason: "gone" } }]);
  });

  it.each([
    ["an event a listener heard", (page) => (recorder(page, "processing-results"), "processing-results")],
    ["an event outside an analysis", () => "loading-progress"],
    ["a drop on the window", () => "ov://drag-drop"],
    ["the start of an analysis itself", () => "processing-navigate"],
  ])("keeps nothing of %s", async (_, prepare) => {
    const page = loadBridgeScript();
    const event = prepare(page);
    page.__deliver(event, "payload");
    const next = loadBridgeScript();
    const late = recorder(next, event);
    await tick();
    expect(late.seen).toEqual([]);
  });

  it("drops what was kept for the analysis before when a new one starts", async () => {
    const page = loadBridgeScript();
    page.__deliver("processing-results", { title: "first.mp4" });
    page.__deliver("processing-navigate", "results");
    page.__deliver("processing-loading", [1, 10]);
    const results = recorder(page, "processing-results");
    const loading = recorder(page, "processing-loading");
    await tick();
    expect(results.seen).toEqual([]);
    expect(loading.seen).toEqual([{ event: "processing-loading", payload: [1, 10] }]);
  });

  it("hands nothing to a listener removed before its turn, and keeps it no longer", async () => {
    const page = loadBridgeScript();
    page.__deliver("processing-results", { title: "talk.mp4" });
    const gone = recorder(page, "processing-results");
    page.unlisten(gone.id);
    await tick();
    const next = recorder(page, "processing-results");
    await tick();
    expect(gone.seen).toEqual([]);
    expect(next.seen).toEqual([]);
  });

  it("delivers as usual when session storage holds something unreadable", async () => {
    sessionStorage.setItem("ov.heldEvents", "{not json");
    const page = loadBridgeScript();
    page.__deliver("processing-results", { title: "talk.mp4" });
    const heard = recorder(page, "processing-results");
    await tick();
    expect(heard.seen).toEqual([{ event: "processing-results", payload: { title: "talk.mp4" } }]);
  });
});
