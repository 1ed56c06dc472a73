import { Route, Router } from "@solidjs/router";
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";
import Button from "../src/components/Button.jsx";
import { Icon } from "../src/components/Icon.jsx";
import Main from "../src/components/Main.jsx";
import Step from "../src/components/Step.jsx";
import Tooltip from "../src/components/Tooltip.jsx";
import { I18nProvider } from "../src/i18n/index.jsx";
import { installFakeBridge } from "./fakeBridge.js";

const inProvider = (language, view) => () => (
  <I18nProvider fallbackLang={language}>{view()}</I18nProvider>
);

const normalised = (element) => element.textContent.replace(/\s+/g, " ").trim();

describe("Step", () => {
  const renderStep = (language, props) =>
    render(
      inProvider(language, () => (
        <Router>
          <Route path="/*" component={() => <Step {...props} />} />
        </Router>
      )),
    );

  it.each([
    ["en", { step: 3, href: "/upload" }, "Step 3 of 4"],
    ["nl", { step: 2, href: "/start" }, "Stap 2 van 4"],
    ["nl", { href: "/home", text: "Bibliotheek" }, "Bibliotheek"],
    ["en", { step: 1, href: "/home", text: "ignored" }, "Step 1 of 4"],
  ])("in %s with %j reads %j", (language, props, expected) => {
    renderStep(language, props);
    expect(normalised(screen.getByText((_, el) => el.tagName === "P"))).toBe(expected);
  });

  it("links back with the router and pushes the text right when spaced", () => {
    renderStep("nl", { href: "/start", text: "Terug", spaced: true });
    const link = screen.getByRole("link");
    expect(link.getAttribute("href")).toBe("/start");
    expect(link.hasAttribute("link")).toBe(true);
    const text = screen.getByText("Terug");
    expect(text.className).toContain("ml-auto");
    expect(text.className).not.toContain("ml-4");
  });

  it("changes the route on a click without reloading the page", async () => {
    window.history.replaceState(null, "", "/upload");
    render(
      inProvider("nl", () => (
        <Router>
          <Route path="/upload" component={() => <Step step={2} href="/start" />} />
          <Route path="/start" component={() => <h2>start page</h2>} />
        </Router>
      )),
    );
    const marker = window.history.state;
    fireEvent.click(screen.getByRole("link"));
    expect(await screen.findByRole("heading", { name: "start page" })).toBeTruthy();
    expect(window.location.pathname).toBe("/start");
    expect(window.history.state).not.toBe(marker);
    window.history.replaceState(null, "", "/");
  });
});

describe("Tooltip", () => {
  const boxes = [];
  const renderTooltip = (props) => {
    render(() => (
      <div class="group" data-testid="parent">
        hover me
        <Tooltip {...props} />
      </div>
    ));
    const tip = screen.getByRole("tooltip");
    tip.getBoundingClientRect = () => boxes.shift();
    return { tip, parent: screen.getByTestId("parent") };
  };

  afterEach(() => {
    boxes.length = 0;
  });

  const box = (left, width = 100) => ({ left, right: left + width, width, top: 0, bottom: 20, height: 20 });

  it("sits below its parent, centred and hidden until hovered", () => {
    const { tip } = renderTooltip({ text: "hint" });
    expect(tip.className).toContain("top-8");
    expect(tip.className).toContain("left-1/2");
    expect(tip.className).toContain("hidden");
    expect(tip.className).toContain("group-hover:flex");
  });

  it.each([
    [{}, false],
    [{ showOnFocus: true }, true],
  ])("with %j shows itself while the focus is in its group: %s", (extra, onFocus) => {
    const { tip, parent } = renderTooltip({ text: "hint", ...extra });
    expect(tip.className.split(" ").includes("group-focus-within:flex")).toBe(onFocus);
    // Focusing the parent measures the tooltip as the mouse does, when focus shows it.
    boxes.push(box(-20));
    fireEvent.focusIn(parent);
    expect(tip.dataset.align).toBe(onFocus ? "left" : "center");
  });

  it("sits above its parent with position top", () => {
    const { tip } = renderTooltip({ text: "hint", position: "top" });
    expect(tip.className).toContain("bottom-8");
    expect(tip.className).not.toContain("top-8");
  });

  it.each([
    ["inside the window", [box(100)], "center"],
    ["left of the window", [box(-20)], "left"],
    ["past the right edge", [box(window.innerWidth - 50)], "right"],
    ["past the right edge, then inside", [box(window.innerWidth - 50), box(100)], "right"],
    ["left, then past the right edge", [box(-5), box(window.innerWidth - 10)], "right"],
  ])("measured %s on each mouse entry ends %s", (_, measured, alignment) => {
    const { tip, parent } = renderTooltip({ text: "hint" });
    boxes.push(...measured);
    for (let i = 0; i < measured.length; i++) fireEvent.mouseEnter(parent);
    expect(tip.dataset.align).toBe(alignment);
    const expectedClass = { center: "left-1/2", left: "left-0", right: "right-0" }[alignment];
    expect(tip.className).toContain(expectedClass);
  });

  // Inside a column that scrolls by itself, from 200 to 500 px: what runs past the column's edges is
  // cut off even where the window would still show it.
  it.each([
    ["inside the column", "center", box(250)],
    ["past the column's left edge", "left", box(150)],
    ["past the column's right edge", "right", box(450)],
  ])("in a scrolling column, measured %s, ends %s", (_, alignment, measured) => {
    render(() => (
      <div data-testid="column" style={{ "overflow-y": "auto" }}>
        <div class="group" data-testid="in-column">
          hover me
          <Tooltip text="hint" />
        </div>
      </div>
    ));
    const column = screen.getByTestId("column");
    column.getBoundingClientRect = () => ({ left: 200, right: 500, width: 300, top: 0, bottom: 400, height: 400 });
    Object.defineProperty(column, "clientWidth", { value: 300 });
    const tip = screen.getByRole("tooltip");
    tip.getBoundingClientRect = () => measured;
    fireEvent.mouseEnter(screen.getByTestId("in-column"));
    expect(tip.dataset.align).toBe(alignment);
  });
});

describe("Button", () => {
  it.each([
    [undefined, "bg-orange", "text-primary"],
    ["primary", "bg-orange", "text-primary"],
    ["transparent", "bg-primary", "text-orange"],
  ])("type %s is drawn %s with %s", (type, background, text) => {
    render(() => (
      <Button type={type} href="/start">
        Start
      </Button>
    ));
    const anchor = screen.getByRole("link", { name: "Start" });
    expect(anchor.className).toContain(background);
    expect(anchor.className).toContain(text);
  });

  it("hands other props to its plain anchor, adds the icon, the outer class and the hint", () => {
    const clicked = vi.fn((event) => event.preventDefault());
    const Marker = (props) => <svg data-testid="icon" class={props.class} />;
    render(() => (
      <Button icon={Marker} hint="More" class="w-1/2" href="/library" onClick={clicked} data-x="1">
        Library
      </Button>
    ));
    const anchor = screen.getByRole("link", { name: "Library" });
    expect(anchor.getAttribute("href")).toBe("/library");
    expect(anchor.hasAttribute("link")).toBe(false);
    expect(anchor.dataset.x).toBe("1");
    expect(anchor.hasAttribute("hint")).toBe(false);
    fireEvent.click(anchor);
    expect(clicked).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("icon").getAttribute("class")).toBe("my-auto mr-1 inline-block");
    expect(anchor.parentElement.className.split(" ")).toEqual(
      expect.arrayContaining(["group", "w-1/2", "relative", "flex"]),
    );
    expect(screen.getByRole("tooltip").textContent).toBe("More");
  });

  it("has no tooltip without a hint", () => {
    render(() => <Button>Plain</Button>);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it("without an address is a focusable button that Enter and Space press", () => {
    const clicked = vi.fn();
    render(() => (
      <>
        <Button onClick={clicked}>Save</Button>
        <Button href="/home">Home</Button>
      </>
    ));
    const button = screen.getByRole("button", { name: "Save" });
    expect(button.tabIndex).toBe(0);
    for (const key of ["Enter", " ", "a", "Tab"]) fireEvent.keyDown(button, { key });
    expect(clicked).toHaveBeenCalledTimes(2);
    const link = screen.getByRole("link", { name: "Home" });
    expect(link.hasAttribute("tabindex")).toBe(false);
    expect(link.hasAttribute("role")).toBe(false);
  });
});

describe("Main", () => {
  let height = 0;
  const descriptor = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetHeight");

  afterEach(() => {
    Object.defineProperty(HTMLElement.prototype, "offsetHeight", descriptor);
  });

  it("places the content under the header, following the header's measured height", () => {
    Object.defineProperty(HTMLElement.prototype, "offsetHeight", {
      configurable: true,
      get() {
        return this.tagName === "HEADER" ? height : 0;
      },
    });
    installFakeBridge({
      commands: { "plugin:path|resolve_directory": () => "/v", get_disk_space: () => 1e12 },
    });
    render(inProvider("nl", () => <Main>page content</Main>));
    const content = screen.getByTestId("content");
    expect(content.textContent).toBe("page content");
    expect(content.style.marginTop).toBe("0px");

    height = 127;
    fireEvent.load(screen.getByAltText("Ostrel Vantyk"));
    expect(content.style.marginTop).toBe("127px");

    height = 159;
    window.dispatchEvent(new Event("resize"));
    expect(content.style.marginTop).toBe("159px");

    height = 0;
    window.dispatchEvent(new Event("resize"));
    expect(content.style.marginTop).toBe("159px");
  });
});

describe("Icon", () => {
  const renderIcon = (props) => {
    const { container } = render(() => <Icon {...props} />);
    return container.querySelector("svg");
  };

  it("is 1em in the current colour unless told otherwise, with a title when given", () => {
    const plain = renderIcon({});
    expect([plain.getAttribute("width"), plain.getAttribute("height")]).toEqual(["1em", "1em"]);
    expect(plain.getAttribute("stroke")).toBe("currentColor");
    expect(plain.querySelector("title")).toBeNull();
    cleanup();
    const titled = renderIcon({ size: "2rem", color: "red", title: "Map" });
    expect([titled.getAttribute("width"), titled.getAttribute("height")]).toEqual(["2rem", "2rem"]);
    expect(titled.getAttribute("stroke")).toBe("red");
    expect(titled.querySelector("title").textContent).toBe("Map");
  });

  it.each([
    [undefined, {}],
    [{ color: "red" }, { color: "red" }],
    [{ overflow: "hidden", opacity: "0.5" }, { opacity: "0.5" }],
  ])("with style %j keeps overflow visible", (style, kept) => {
    const svg = renderIcon({ style });
    expect(svg.style.overflow).toBe("visible");
    for (const [name, value] of Object.entries(kept)) expect(svg.style[name]).toBe(value);
  });
});
