// The embedded front-end in the real window: the home page in Dutch, then in English after choosing
// English in the settings panel; the choice is kept in local storage across a restart. Then, in both
// languages, at the window's own 1280 × 720 and on an extra-large screen: titles and paths that users
// and file names bring stay inside their boxes (a saved result's title, broken at any character, the
// library's cards, the "PDF saved" dialog's path), no page scrolls sideways, and on the saved result's
// page the whole time line is within reach beside the open cards without moving the card being read.
//   node ui_language.mjs <path to ostrel-vantyk> [screenshot folder]
// The program answers its file dialogs from a file under automation (docs/bridge.md).
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { binaryArgument, checks, saveScreenshot, startDriver, waitForPage } from "./session.mjs";

const binary = binaryArgument("ui_language.mjs");
const shots = process.argv[3] ? path.resolve(process.argv[3]) : null;
const { check, report } = checks();
// The program takes its environment from WebKitWebDriver, which is started with this one.
const work = fs.mkdtempSync(path.join(os.tmpdir(), "ov-texts-"));
const answers = path.join(work, "dialog-answer");
process.env.OV_AUTOMATION_DIALOG_ANSWERS = answers;
const session = await startDriver();

async function screenshot(driver, name) {
  if (shots) await saveScreenshot(driver, path.join(shots, name));
}

const bodyText = (driver) => driver.findElement(By.css("body")).getText();
const waitForText = (driver, text) =>
  driver.wait(async () => (await bodyText(driver)).includes(text), 10000, `"${text}" never appeared`);

// Clicks once the element can take the click (the settings panel slides in first).
async function clickWhenReady(driver, locator) {
  await driver.wait(async () => {
    try {
      await driver.findElement(locator).click();
      return true;
    } catch (error) {
      if (error.name === "ElementNotInteractableError" || error.name === "ElementClickInterceptedError") return false;
      throw error;
    }
  }, 10000, `${locator} never took a click`);
}

// ---- texts of any length ----

// Titles as they reach the library: a recording's own name, a file name of 60 characters without a
// blank, and a title of ordinary words.
const TITLES = [
  "OV-1765584000000",
  "Eindpresentatie_kwartaalcijfers_afdeling_verkoop_2026_v3.mp4",
  "Mijn presentatie over de kwartaalcijfers van de afdeling verkoop",
];
// The window's own size and an extra-large screen. The "PDF saved" dialog's box does not follow the
// window's size, so each size shows the dialog of one of the two pages that export: both are seen
// without an export more.
const WINDOWS = [
  { width: 1280, height: 720, exportFrom: "results" },
  { width: 1920, height: 1080, exportFrom: "saved result" },
];
const RECORD_DATE = 1765584000000;

// A result as the library keeps it; the results page takes it as the core's record too. It names a
// video, so the page draws the video element and the time line under it; the file is not there (a
// video moved away), which leaves the element empty but of the same size.
function resultRecord(title, date) {
  return {
    feedback: {
      empty: false,
      gestures_perc: 0.4,
      items: { closed_position: 2, delivered_gestures: 1, giving_the_back: 0, hidden_hands: 1,
               hands_touching_face: 0, crossing_legs: 2, bodyweight_one_leg: 0 },
      disabled: {},
    },
    detections: [
      { pose: "closed_position", len: 40, start: 20 },
      { pose: "hidden_hands", len: 50, start: 150 },
      { pose: "crossing_legs", len: 60, start: 0 },
      { pose: "crossing_legs", len: 70, start: 230 },
    ],
    date, group: "no-group", version: "1.0.0", length: 300, video_path: path.join(work, "moved", title), title,
    entry: `${title}-${date}`, reflection: {},
  };
}
const titleDate = (n) => RECORD_DATE + n * 60000;

// Stores a record as the library does: base64 of its UTF-8 JSON.
function storeRecord(driver, record) {
  return driver.executeScript(
    `const bytes = new TextEncoder().encode(JSON.stringify(arguments[0]));
     localStorage.setItem("app.library." + arguments[0].entry, btoa(String.fromCharCode(...bytes)));`,
    record,
  );
}

// A page with the result of TITLES[n] and its export button: the results page, given the record as the
// core gives it, or the saved result's page.
async function openResult(driver, page, n) {
  if (page === "saved result") {
    await openPage(driver, `/library-results/${encodeURIComponent(resultRecord(TITLES[n], titleDate(n)).entry)}/`);
  } else {
    await openPage(driver, "/results");
    await driver.executeScript(`window.__OV__.__deliver("processing-results", arguments[0]);`,
      resultRecord(TITLES[n], titleDate(n)));
  }
  await driver.wait(until.elementLocated(By.css("[data-testid='export-button']")), 10000);
}

// The saved result's page of TITLES[n], once its title is shown and the page drawn in its fonts.
async function openSavedResult(driver, n) {
  await openResult(driver, "saved result", n);
  const editor = await driver.findElement(By.css("[data-testid='title-editor']"));
  await driver.wait(async () => (await editor.getText()).replace(/\n/g, "") === TITLES[n], 10000);
  await settled(driver);
}

// Waits until the fonts have loaded and the page has been drawn with them.
const settled = (driver) =>
  driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);

async function openPage(driver, address) {
  await driver.get(`app://main${address}`);
  await waitForPage(driver);
}

// Resizes the window and waits until the page has the new size.
async function resizeWindow(driver, width, height) {
  await driver.manage().window().setRect({ width, height });
  await driver.wait(
    () => driver.executeScript("return innerWidth === arguments[0] && innerHeight === arguments[1]", width, height),
    10000,
    `the window never became ${width} × ${height}`,
  );
}

// The elements that can be scrolled sideways: the document, and every element that scrolls by itself
// and holds more than its width.
const SIDEWAYS = `
  const sideways = [...document.querySelectorAll("*")]
    .filter((el) => /auto|scroll/.test(getComputedStyle(el).overflowX) && el.scrollWidth > el.clientWidth)
    .map((el) => (el.dataset.testid || el.tagName) + " by " + (el.scrollWidth - el.clientWidth) + " px");
  const page = document.scrollingElement;
  if (page.scrollWidth > innerWidth) sideways.push("the page by " + (page.scrollWidth - innerWidth) + " px");`;

// What of an element the user can see: the window, narrowed by every ancestor that clips what
// overflows it (the columns and the content area that scroll by themselves).
const SEEN = `
  const seenOf = (el) => {
    const seen = { top: 0, bottom: innerHeight, left: 0, right: innerWidth };
    for (let a = el.parentElement; a; a = a.parentElement) {
      const style = getComputedStyle(a);
      if (!/auto|scroll|hidden|clip/.test(style.overflowX + " " + style.overflowY)) continue;
      const box = a.getBoundingClientRect();
      seen.top = Math.max(seen.top, box.top + a.clientTop);
      seen.bottom = Math.min(seen.bottom, box.top + a.clientTop + a.clientHeight);
      seen.left = Math.max(seen.left, box.left + a.clientLeft);
      seen.right = Math.min(seen.right, box.left + a.clientLeft + a.clientWidth);
    }
    return seen;
  };
  const innerRight = (el) => el.getBoundingClientRect().left + el.clientLeft + el.clientWidth;`;

// Where a saved result's title stands: the right edge of its text (the union of its lines) and of the
// pen beside it, against the inner box of the left column that holds it and the cards' column. And
// whether it breaks at any character: every line but the last is filled up to less than the width of
// the character that begins the next line (and of a blank, where a blank stands at the break); a title
// broken between words leaves a line short by a whole word.
const titleLayout = (driver) =>
  driver.executeScript(`
    ${SIDEWAYS}
    ${SEEN}
    const title = document.querySelector("[data-testid='title-editor']");
    const column = title.closest("[data-testid='content'] > *");
    const range = document.createRange();
    range.selectNodeContents(title);
    const text = title.firstChild;
    const data = text ? text.data : "";
    const chars = [];
    for (let i = 0; i < data.length; i++) {
      const one = document.createRange();
      one.setStart(text, i);
      one.setEnd(text, i + 1);
      const box = [...one.getClientRects()].find((r) => r.width > 0);
      if (box && data[i].trim() !== "") chars.push({ index: i, top: Math.round(box.top), right: box.right, width: box.width });
    }
    const rows = [];
    for (const c of chars) {
      if (rows.length === 0 || rows[rows.length - 1].top !== c.top) rows.push({ top: c.top, chars: [] });
      rows[rows.length - 1].chars.push(c);
    }
    const canvas = document.createElement("canvas").getContext("2d");
    canvas.font = getComputedStyle(title).font;
    const blank = canvas.measureText(" ").width;
    const fieldRight = title.getBoundingClientRect().right;
    const unfilled = [];
    for (let n = 0; n + 1 < rows.length; n++) {
      const last = rows[n].chars[rows[n].chars.length - 1];
      const next = rows[n + 1].chars[0];
      const room = fieldRight - last.right;
      const gap = data.slice(last.index + 1, next.index);
      const allowed = next.width + (gap.trim() === gap ? 0 : blank);
      if (room >= allowed + 0.5) unfilled.push({ line: data.slice(rows[n].chars[0].index, last.index + 1), room, allowed });
    }
    return {
      columnRight: innerRight(column),
      textRight: range.getBoundingClientRect().right,
      penRight: title.nextElementSibling.getBoundingClientRect().right,
      cardsLeft: document.querySelector("[data-testid='library-feedback']").getBoundingClientRect().left,
      lines: rows.length,
      unfilled,
      sideways,
    };`);

// Opens every card of the saved result's page and scrolls the cards to their middle: the card at the
// middle of what is seen of them is the one being read.
const readCardsMiddle = (driver) =>
  driver.executeScript(`
    ${SEEN}
    for (const button of document.querySelectorAll("[data-testid='feedback-card'] > button[aria-expanded='false']")) button.click();
    const cards = document.querySelector("[data-testid='library-feedback']");
    let scroller = cards;
    while (scroller && !(/auto|scroll/.test(getComputedStyle(scroller).overflowY) && scroller.scrollHeight > scroller.clientHeight))
      scroller = scroller.parentElement;
    scroller = scroller || document.scrollingElement;
    scroller.scrollTop = (scroller.scrollHeight - scroller.clientHeight) / 2;
    const seen = seenOf(cards.firstElementChild);
    const middle = (seen.top + seen.bottom) / 2;
    const reading = [...document.querySelectorAll("[data-testid='feedback-card']")].find((card) => {
      const box = card.getBoundingClientRect();
      return box.top <= middle && box.bottom >= middle;
    });
    return {
      open: document.querySelectorAll("[data-testid='feedback-card'] > button[aria-expanded='true']").length,
      cards: document.querySelectorAll("[data-testid='feedback-card']").length,
      scroller: scroller.dataset.testid || scroller.tagName,
      scrollTop: scroller.scrollTop,
      scrollHeight: scroller.scrollHeight,
      reading: reading ? reading.dataset.pose : null,
    };`);

// Moves the mouse onto the time line's left-most ("first") or right-most ("last") segment and gives
// where its tooltip stands against what is seen of it, once the tooltip has taken its place.
async function hoverSegment(driver, end) {
  const segment = await driver.executeScript(`
    const segments = [...document.querySelectorAll("[data-testid='timeline-segment']")]
      .sort((a, b) => a.getBoundingClientRect().left - b.getBoundingClientRect().left);
    return arguments[0] === "first" ? segments[0] : segments[segments.length - 1];`, end);
  // From the window's corner first: a pointer already resting on that spot (the same page before a
  // reload) would enter nothing.
  await driver.actions().move({ x: 0, y: 0 }).move({ origin: segment }).perform();
  const measure = () =>
    driver.executeScript(`
      ${SIDEWAYS}
      ${SEEN}
      const tip = arguments[0].querySelector("[role='tooltip']");
      const box = tip.getBoundingClientRect();
      const seen = seenOf(tip);
      return { shown: getComputedStyle(tip).display !== "none", align: tip.dataset.align, left: box.left,
               right: box.right, seenLeft: seen.left, seenRight: seen.right, sideways };`, segment);
  let tip;
  await driver
    .wait(async () => {
      tip = await measure();
      return tip.shown && tip.left >= tip.seenLeft - 0.5 && tip.right <= tip.seenRight + 0.5;
    }, 5000)
    .catch(() => {});
  return tip;
}

// Scrolls over the middle of what is seen of the left column, as the mouse wheel does, in steps of
// 40 px: each step goes to the innermost element under the pointer that can still scroll down (the
// page itself when none can). It stops when the whole time line is seen, when nothing under the
// pointer can scroll further, or after one window height. Then: where the time line is against what is
// seen of it, and whether the card being read still lies across the middle of the cards' view.
const reachTimeline = (driver, reading) =>
  driver.executeScript(`
    ${SEEN}
    const line = document.querySelector("[data-testid='timeline']");
    const column = line.closest("[data-testid='content'] > *");
    const where = () => {
      const box = line.getBoundingClientRect();
      const seen = seenOf(line);
      return {
        top: Math.round(box.top), bottom: Math.round(box.bottom), seenTop: Math.round(seen.top), seenBottom: Math.round(seen.bottom),
        whole: box.top >= seen.top - 0.5 && box.bottom <= seen.bottom + 0.5 && box.left >= seen.left - 0.5 && box.right <= seen.right + 0.5,
      };
    };
    const before = where();
    const box = column.getBoundingClientRect();
    const seen = seenOf(column);
    const x = (Math.max(box.left, seen.left) + Math.min(box.right, seen.right)) / 2;
    const y = (Math.max(box.top, seen.top) + Math.min(box.bottom, seen.bottom)) / 2;
    const scrollsDown = (el) =>
      /auto|scroll/.test(getComputedStyle(el).overflowY) && el.scrollTop + el.clientHeight < el.scrollHeight - 0.5;
    let scrolled = 0;
    while (!where().whole && scrolled < innerHeight) {
      let target = document.elementFromPoint(x, y);
      while (target && !scrollsDown(target)) target = target.parentElement;
      target = target || document.scrollingElement;
      const from = target.scrollTop;
      target.scrollTop = from + Math.min(40, innerHeight - scrolled);
      if (target.scrollTop <= from) break;
      scrolled += target.scrollTop - from;
    }
    const card = [...document.querySelectorAll("[data-testid='feedback-card']")].find((el) => el.dataset.pose === arguments[0]);
    const cardsSeen = seenOf(card);
    const middle = (cardsSeen.top + cardsSeen.bottom) / 2;
    const cardBox = card.getBoundingClientRect();
    return {
      before, after: where(), scrolled, view: innerHeight,
      readingKept: cardBox.top <= middle && cardBox.bottom >= middle,
    };`, reading);

// The library's cards: each card's box against the grid, and its title's box against the card's.
const cardLayout = (driver) =>
  driver.executeScript(`
    ${SIDEWAYS}
    const grid = document.querySelector("[data-testid='library-grid']").getBoundingClientRect();
    const cards = [...document.querySelectorAll("[data-testid='library-card']")].map((card) => {
      const box = card.getBoundingClientRect();
      const title = card.lastElementChild;
      const style = getComputedStyle(card);
      return {
        title: title.textContent,
        left: box.left,
        right: box.right,
        top: Math.round(box.top),
        innerRight: box.right - parseFloat(style.paddingRight),
        titleRight: title.getBoundingClientRect().right,
        cut: title.scrollWidth > title.clientWidth,
        ellipsis: getComputedStyle(title).textOverflow === "ellipsis",
      };
    });
    return { gridLeft: grid.left, gridRight: grid.right, cards, sideways };`);

// The "PDF saved" dialog's path: its text against its grey box, the box against the dialog's.
const pathLayout = (driver) =>
  driver.executeScript(`
    ${SIDEWAYS}
    const box = document.querySelector("[role='dialog']").getBoundingClientRect();
    const path = document.querySelector("[data-testid='pdf-path']");
    const range = document.createRange();
    range.selectNodeContents(path);
    return {
      boxLeft: box.left, boxRight: box.right,
      pathLeft: path.getBoundingClientRect().left, pathRight: path.getBoundingClientRect().right,
      textLeft: range.getBoundingClientRect().left, textRight: range.getBoundingClientRect().right,
      sideways,
    };`);

// Half a pixel for rounding.
const inside = (inner, outer, what, layout) =>
  assert.ok(inner <= outer + 0.5, `${what}: ${inner} against ${outer} in ${JSON.stringify(layout)}`);

let driver;
try {
  driver = await session.startProgram(binary);
  // Dutch whatever the machine's locale: the stored choice wins over the web view's language.
  await driver.executeScript("localStorage.setItem('app.language', 'nl')");
  await driver.navigate().refresh();
  await waitForPage(driver);

  await check("the home page speaks Dutch", async () => {
    await waitForText(driver, "Oefen, krijg feedback en verbeter je presentatieskills");
    assert.match(await bodyText(driver), /v1\.0\.0 \(6cba85de38\)/);
    await screenshot(driver, "home-nl.png");
  });

  await check("choosing English in the settings turns the page to English", async () => {
    await clickWhenReady(driver, By.css("button[aria-label='Instellingen']"));
    await clickWhenReady(driver, By.xpath("//button[@aria-expanded][.//span[text()='Taal']]"));
    await clickWhenReady(driver, By.xpath("//button[@role='radio'][.//span[text()='English']]"));
    await waitForText(driver, "Settings");
    await screenshot(driver, "settings-en.png");
    await clickWhenReady(driver, By.css("button[aria-label='Close']"));
    await waitForText(driver, "Practice, get feedback and improve your presentationskills");
    assert.equal(await driver.executeScript("return localStorage.getItem('app.language')"), "en");
    const overlay = await driver.findElement(By.css("[data-testid='settings-overlay']"));
    await driver.wait(async () => (await overlay.getAttribute("data-open")) === "false", 10000);
    await driver.sleep(500);  // the panel slides out
    await screenshot(driver, "home-en.png");
  });

  await check("the language is kept when the program starts again", async () => {
    await driver.close();
    await driver.quit().catch(() => {});
    driver = await session.startProgram(binary);
    await waitForText(driver, "Practice, get feedback and improve your presentationskills");
  });

  for (const [n, title] of TITLES.entries()) await storeRecord(driver, resultRecord(title, titleDate(n)));
  for (const lang of ["en", "nl"]) {
    await driver.executeScript("localStorage.setItem('app.language', arguments[0])", lang);
    for (const { width, height, exportFrom } of WINDOWS) {
      const where = `${lang}, ${width} × ${height}`;
      const shot = (name) => screenshot(driver, `texts-${lang}-${width}-${name}.png`);
      await resizeWindow(driver, width, height);

      for (const [n, title] of TITLES.entries()) {
        await check(`${where}: the saved result's title ${JSON.stringify(title)} stays in its column, broken at any character`, async () => {
          await openSavedResult(driver, n);
          await shot(`title-${n}`);
          const layout = await titleLayout(driver);
          console.log(`title ${n} (${where}): ${JSON.stringify(layout)}`);
          inside(layout.textRight, layout.columnRight, "the title's text", layout);
          inside(layout.penRight, layout.columnRight, "the pen", layout);
          inside(layout.columnRight, layout.cardsLeft, "the left column", layout);
          assert.deepEqual(layout.sideways, []);
          assert.deepEqual(layout.unfilled, [], "a line of the title ends short of the column");
        });

        await check(`${where}: beside the open cards of ${JSON.stringify(title)} the whole time line is within reach`, async () => {
          await openSavedResult(driver, n);
          const cards = await readCardsMiddle(driver);
          assert.equal(cards.open, cards.cards, `not every card opened: ${JSON.stringify(cards)}`);
          assert.ok(cards.reading, `no card lies across the middle of the cards' view: ${JSON.stringify(cards)}`);
          await settled(driver);
          await shot(`open-${n}`);
          const reach = await reachTimeline(driver, cards.reading);
          console.log(`time line ${n} (${where}): ${JSON.stringify({ cards, ...reach })}`);
          await shot(`open-${n}-timeline`);
          assert.ok(reach.after.whole, `the time line is not wholly seen after ${reach.scrolled} px: ${JSON.stringify(reach)}`);
          assert.ok(reach.readingKept, `the card being read (${cards.reading}) left its place: ${JSON.stringify(reach)}`);
          const layout = await titleLayout(driver);
          assert.deepEqual(layout.sideways, []);
          // The segments at the two ends of the bar: the tooltip of each stays inside the column.
          for (const end of ["first", "last"]) {
            const tip = await hoverSegment(driver, end);
            console.log(`tooltip of the ${end} segment (${where}): ${JSON.stringify(tip)}`);
            assert.ok(tip.shown, `the ${end} segment's tooltip did not show: ${JSON.stringify(tip)}`);
            inside(tip.seenLeft, tip.left, `the ${end} segment's tooltip (left)`, tip);
            inside(tip.right, tip.seenRight, `the ${end} segment's tooltip`, tip);
            assert.deepEqual(tip.sideways, []);
          }
        });
      }

      await check(`${where}: the library's cards cut their titles inside their boxes`, async () => {
        await openPage(driver, "/library");
        await driver.wait(async () => (await driver.findElements(By.css("[data-testid='library-card']"))).length === 3, 10000);
        await shot("library");
        const layout = await cardLayout(driver);
        console.log(`cards (${where}): ${JSON.stringify(layout)}`);
        for (const card of layout.cards) {
          inside(layout.gridLeft, card.left, "the card's left edge", card);
          inside(card.right, layout.gridRight, "the card", card);
          inside(card.titleRight, card.innerRight, "the card's title", card);
          if (card.cut) assert.ok(card.ellipsis, `cut without an ellipsis: ${JSON.stringify(card)}`);
        }
        // Side by side in one row, none over its neighbour.
        const row = layout.cards.filter((card) => card.top === layout.cards[0].top).sort((a, b) => a.left - b.left);
        for (let i = 1; i < row.length; i++) inside(row[i - 1].right, row[i].left, "the card beside", row);
        assert.ok(layout.cards.some((card) => card.cut), "no title was long enough to be cut");
        assert.deepEqual(layout.sideways, []);
      });

      await check(`${where}: the ${exportFrom} page's "PDF saved" dialog keeps a long path inside its box`, async () => {
        await openResult(driver, exportFrom, 1);
        const report = path.join(work, "reports", TITLES[1].replace(/\.mp4$/, ".pdf"));
        fs.mkdirSync(path.dirname(report), { recursive: true });
        fs.writeFileSync(answers, report);
        await clickWhenReady(driver, By.css("[data-testid='export-button']"));
        const shown = await driver.wait(until.elementLocated(By.css("[data-testid='pdf-path']")), 30000);
        assert.equal(await shown.getText(), report);
        await shot(`pdf-saved-${exportFrom.replace(" ", "-")}`);
        const layout = await pathLayout(driver);
        console.log(`path (${where}): ${JSON.stringify(layout)}`);
        inside(layout.textRight, layout.pathRight, "the path's text", layout);
        inside(layout.pathLeft, layout.textLeft, "the path's text (left)", layout);
        inside(layout.pathRight, layout.boxRight, "the path's box", layout);
        inside(layout.boxLeft, layout.pathLeft, "the path's box (left)", layout);
        assert.deepEqual(layout.sideways, []);
      });
    }
  }
} finally {
  if (driver) await driver.quit().catch(() => {});
  session.stop();
  fs.rmSync(work, { recursive: true, force: true });
}

process.exit(report());
