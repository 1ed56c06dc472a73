import { describe, expect, it } from "vitest";
import { optionsStore } from "../src/store/options.js";

describe("optionsStore.get", () => {
  it.each([
    // stored text, options, expected
    [null, { array: true }, []],
    [null, {}, ""],
    ["", { array: true }, []],
    ["", {}, ""],
    [null, { def: "/videos" }, "/videos"],
    [null, { def: "a,b", array: true }, "a,b"],
    [null, { def: ["x"], array: true }, ["x"]],
    [null, { def: "" }, ""],
    [null, { def: "", array: true }, []],
    ["/stored", { def: "/videos" }, "/stored"],
    ["hidden_hands", { array: true }, ["hidden_hands"]],
    ["crossing_legs,hidden_hands", { array: true }, ["crossing_legs", "hidden_hands"]],
    ["crossing_legs,hidden_hands", {}, "crossing_legs,hidden_hands"],
    ["a,,b", { array: true }, ["a", "", "b"]],
  ])("stored %j with %j gives %j", (stored, options, expected) => {
    if (stored !== null) localStorage.setItem("app.options.name", stored);
    expect(optionsStore.get("name", options)).toEqual(expected);
  });

  it("writes nothing when it answers a default", () => {
    optionsStore.get("out_dir", { def: "/videos" });
    expect(localStorage.getItem("app.options.out_dir")).toBeNull();
  });

  it("answers an empty list for disabled poses when nothing is stored", () => {
    expect(optionsStore.get("disabled_poses", { array: true })).toEqual([]);
  });
});

describe("optionsStore.is", () => {
  it.each([
    [null, false],
    ["true", true],
    ["false", false],
    ["TRUE", false],
    ["1", false],
  ])("stored %j is %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem("app.options.reduce_motion", stored);
    expect(optionsStore.is("reduce_motion")).toBe(expected);
  });
});

describe("optionsStore.set", () => {
  it.each([
    [true, "true"],
    [false, "false"],
    [["crossing_legs", "hidden_hands"], "crossing_legs,hidden_hands"],
    [[], ""],
    ["/home/me/Videos", "/home/me/Videos"],
    [42, "42"],
  ])("stores %j as %j", (value, text) => {
    optionsStore.set("name", value);
    expect(localStorage.getItem("app.options.name")).toBe(text);
  });

  it("round-trips a list and a flag", () => {
    optionsStore.set("disabled_poses", ["hidden_hands"]);
    optionsStore.set("long_videos", true);
    expect(optionsStore.get("disabled_poses", { array: true })).toEqual(["hidden_hands"]);
    expect(optionsStore.is("long_videos")).toBe(true);
  });
});
