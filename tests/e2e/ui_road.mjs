// The road of an uploaded video through the pages of the real program, in Dutch and in English: home,
// start, upload (tips, keyboard, a long video, a wrong drop, a file that is no video), the analysis
// of a clip of a real person with its progress and results, a time-line click, a reflection, saving,
// the PDF report, and the library (rename, export, delete). Screenshots of every page go to the
// screenshot folder.
//   node ui_road.mjs <ostrel-vantyk> <screenshot folder> <make_videos> <photo folder>
// The program answers its file dialogs from a file under automation (docs/bridge.md).
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  assertButtonsOnTwoLines,
  binaryArgument,
  checks,
  connectionsInTrace,
  resultLayout,
  saveScreenshot,
  startDriver,
  tracedBinary,
  tracingRefused,
  waitForPage,
} from "./session.mjs";

const binary = binaryArgument("ui_road.mjs");
const [shots, makeVideos, photos] = process.argv.slice(3).map((arg) => path.resolve(arg));

// The road runs under strace (see the end); where tracing is not permitted it says so and goes no
// further.
const refused = tracingRefused();
if (refused) {
  console.log(`FAIL tracing is not permitted here: strace cannot watch the program's connections, so the road ` +
    `cannot run. Run the window suite where ptrace is allowed. strace said:\n${refused}`);
  process.exit(1);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), "ov-road-"));
const answers = path.join(work, "dialog-answer");
process.env.OV_AUTOMATION_DIALOG_ANSWERS = answers;

const media = path.join(work, "media");
execFileSync(makeVideos, [media, photos]);
const talk = path.join(media, "Bob’s talk – v2.mp4");
const longTalk = path.join(media, "long talk.mp4");
const notAVideo = path.join(media, "notes.mp4");
fs.writeFileSync(notAVideo, "Speaker notes, not a video.\n");

// What each language shows on the way; the texts are the dictionaries' own.
const TEXT = {
  nl: {
    homeTitle: "Oefen, krijg feedback en verbeter je presentatieskills",
    start: "Start >",
    startTitle: "Upload of film je presentatie",
    upload: "Upload",
    uploadTitle: "Upload je presentatie",
    tipsTitle: "Tips voor een goede video",
    tipsContinue: "Doorgaan",
    settings: "Instellingen",
    videoSection: "Video",
    longVideos: "Lange video eenmalig toestaan",
    tooLong:
      "De geselecteerde video is te lang. Je kan 'Lange video eenmalig toestaan' aanzetten in het opties menu om het eenmalig toe te staan.",
    invalidType: "Het gekozen bestand is geen ondersteunde video.",
    failed: "De video kon niet worden geanalyseerd.",
    notAVideo: "Het bestand is geen video, of er kon geen enkel beeld uit worden gelezen.",
    details: "Technische details",
    chooseOther: "Kies een andere video",
    dropTitle: "Sleep een video of blader",
    analysing: "Video aan het analyseren",
    feedbackTitle: "DIT IS JOUW FEEDBACK!",
    noPerson: "We hebben in het grootste deel van de video geen persoon kunnen vinden",
    notSaved: "De presentatie is niet opgeslagen!",
    dismiss: "Verwerpen",
    save: "Opslaan in bibliotheek",
    exportPdf: "Download als PDF",
    pdfSaved: "PDF Opgeslagen",
    close: "Sluiten",
    pdfTitle: "Presentatie Feedback",
    pdfFilter: "PDF Documenten",
    hiddenHands: "Verborgen handen",
    library: "Bibliotheek",
    reflectionSaved: "Je reflectie is opgeslagen.",
    deletePresentation: "Verwijder presentatie",
    noPresentations: "Je hebt nog geen presentaties opgeslagen.",
    videoNotFound: "De video is niet gevonden",
    videoExplanation: "Het kan zijn dat de video is verwijderd of verplaatst.",
  },
  en: {
    homeTitle: "Practice, get feedback and improve your presentationskills",
    start: "Start >",
    startTitle: "Upload your presentation",
    upload: "Upload",
    uploadTitle: "Upload your presentation",
    tipsTitle: "Tips for a good video",
    tipsContinue: "Continue",
    settings: "Settings",
    videoSection: "Video",
    longVideos: "Allow long video once",
    tooLong: "The selected video is too long. You can enable 'Allow long video once' in the options menu to allow it once.",
    invalidType: "The chosen file is not a supported video.",
    failed: "The video could not be analyzed.",
    notAVideo: "The file is not a video, or not a single frame could be read from it.",
    details: "Technical details",
    chooseOther: "Choose another video",
    dropTitle: "Drag a video or pick one",
    analysing: "Analyzing your video",
    feedbackTitle: "THIS IS YOUR FEEDBACK!",
    noPerson: "We were unable to detect a person in most of the video",
    notSaved: "Presentation was not saved!",
    dismiss: "Dismiss",
    save: "Save to library",
    exportPdf: "Download as PDF",
    pdfSaved: "PDF Saved",
    close: "Close",
    pdfTitle: "Presentation Feedback",
    pdfFilter: "PDF Documenten",
    hiddenHands: "Hidden hands",
    library: "Library",
    reflectionSaved: "Saved your reflection.",
    deletePresentation: "Delete presentation",
    noPresentations: "You haven't saved presentations yet.",
    videoNotFound: "The video is not found",
    videoExplanation: "The video might be deleted, or moved to a different location.",
  },
};

const { check, report } = checks();

// ---- helpers ----

function answerDialogWith(chosen) {
  fs.rmSync(`${answers}.request`, { force: true });
  fs.writeFileSync(answers, chosen);
}

function dialogRequest() {
  return JSON.parse(fs.readFileSync(`${answers}.request`, "utf8"));
}

const screenshot = (driver, name) => saveScreenshot(driver, path.join(shots, name));

// The page's rendered text (WebDriver's own element text leaves out text in truncated boxes).
const bodyText = (driver) => driver.executeScript("return document.body.innerText");

async function waitForText(driver, text, timeout = 10000) {
  let last = "";
  try {
    await driver.wait(async () => {
      try {
        last = await bodyText(driver);
        return last.includes(text);
      } catch {
        return false; // the page is being replaced
      }
    }, timeout);
  } catch {
    throw new Error(`"${text}" never appeared; the page shows: ${last.replace(/\s+/g, " ").slice(0, 400)}`);
  }
}

// The text of a PDF as pdftotext reads it, with line breaks and runs of blanks as one blank.
const pdfText = (file) =>
  execFileSync("pdftotext", ["-enc", "UTF-8", file, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");

const pathname = (driver) => driver.executeScript("return location.pathname");

async function waitForPath(driver, expected, timeout = 20000) {
  await driver.wait(async () => {
    try {
      return (await pathname(driver)) === expected;
    } catch {
      return false;
    }
  }, timeout, `the page never became ${expected}`);
  await waitForPage(driver);
}

// Clicks once the element takes a click and stands still: a click on a control that is still sliding
// in (the settings panel, an opening section) lands where it was, not on it.
async function clickWhenReady(driver, locator, timeout = 10000) {
  const rect = (el) => el.getRect().then((r) => `${r.x},${r.y},${r.width},${r.height}`);
  await driver.wait(async () => {
    try {
      const element = await driver.findElement(locator);
      const before = await rect(element);
      await driver.sleep(100);
      if ((await rect(element)) !== before) return false;
      await element.click();
      return true;
    } catch (error) {
      if (["ElementNotInteractableError", "ElementClickInterceptedError", "NoSuchElementError", "StaleElementReferenceError"].includes(error.name)) return false;
      throw error;
    }
  }, timeout, `${locator} never took a click`);
}

const byText = (tag, text) => By.xpath(`//${tag}[normalize-space(.)=${JSON.stringify(text)}]`);
const button = (text) => By.xpath(`//*[(self::a or self::button) and normalize-space(.)=${JSON.stringify(text)}]`);

// Walks the focus with Tab from the top of the page until the element matching `selector` has it.
// Answers what the focus passed on its way, so a caller can check where it may not go.
async function tabTo(driver, selector, limit = 40) {
  await driver.executeScript("document.activeElement?.blur(); window.getSelection()?.removeAllRanges();");
  const passed = [];
  for (let i = 0; i < limit; i++) {
    await driver.actions().sendKeys(Key.TAB).perform();
    const here = await driver.executeScript(
      `const el = document.activeElement;
       return { inPanel: Boolean(el.closest("aside")), inCollapsed: Boolean(el.closest("[inert]")),
                matches: el.matches(arguments[0]), text: (el.getAttribute("aria-label") || el.textContent || "").trim().slice(0, 40) };`,
      selector,
    );
    passed.push(here);
    if (here.matches) return passed;
  }
  throw new Error(`Tab never reached ${selector}: ${JSON.stringify(passed.map((p) => p.text))}`);
}

async function pressEnterOn(driver, selector) {
  const passed = await tabTo(driver, selector);
  await driver.actions().sendKeys(Key.ENTER).perform();
  return passed;
}

// Types into the focused field. The first characters are real key presses; the rest arrive as text
// input does from an input method, since synthesised key presses of letters beyond ASCII are not
// reliable under Xvfb (they may come out as other letters, or not at all).
async function typeText(driver, text) {
  const keyed = text.match(/^[a-z ]*/)[0];
  if (keyed) await driver.actions().sendKeys(keyed).perform();
  await driver.executeScript("document.execCommand('insertText', false, arguments[0]);", text.slice(keyed.length));
}

// Delivers a drop to the page as the shell does for a real drop on the window.
function drop(driver, paths) {
  return driver.executeScript(`window.__OV__.__deliver("ov://drag-drop", { type: "drop", paths: arguments[0] });`, paths);
}

async function openSettingsSection(driver, t, section) {
  await clickWhenReady(driver, By.css(`button[aria-label='${t.settings}']`));
  await clickWhenReady(driver, By.xpath(`//button[@aria-expanded][.//span[text()=${JSON.stringify(section)}]]`));
}

async function closeSettings(driver, t) {
  await clickWhenReady(driver, By.css(`aside button[aria-label='${t.close}']`));
  const overlay = await driver.findElement(By.css("[data-testid='settings-overlay']"));
  await driver.wait(async () => (await overlay.getAttribute("data-open")) === "false", 10000);
  await driver.sleep(400); // the panel slides out
}

const storedRecords = (driver) =>
  driver.executeScript(`
    const out = [];
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (!key.startsWith("app.library.")) continue;
      const bytes = Uint8Array.from(atob(localStorage.getItem(key)), (c) => c.charCodeAt(0));
      out.push(JSON.parse(new TextDecoder().decode(bytes)));
    }
    return out;`);

// Where the focus is: inside a dialog or not, and its text and test id.
const focused = (driver) =>
  driver.executeScript(`const el = document.activeElement;
    return { inDialog: Boolean(el.closest("[role='dialog']")), text: el.textContent.trim(), testid: el.dataset.testid ?? null };`);

// The "PDF saved" dialog as drawn: the box's border colour ("none" without one), the path's font, and the
// close button's element, colours, weight and whether it spans the box.
const pdfDialogLook = (driver, close) =>
  driver.executeScript(
    `const box = document.querySelector("[role='dialog']");
     const style = (el) => getComputedStyle(el);
     // WebKit writes the theme's colours as color(srgb r g b); read as rgb(...) in 0-255.
     const rgb = (text) => {
       const srgb = text.match(/^color\\(srgb ([\\d.]+) ([\\d.]+) ([\\d.]+)\\)$/);
       return srgb ? "rgb(" + srgb.slice(1).map((v) => Math.round(parseFloat(v) * 255)).join(", ") + ")" : text;
     };
     const path = box.querySelector("[data-testid='pdf-path']");
     const close = [...box.querySelectorAll("a, button")].find((el) => el.textContent.trim() === arguments[0]);
     const inner = box.clientWidth - parseFloat(style(box).paddingLeft) - parseFloat(style(box).paddingRight);
     return {
       border: parseFloat(style(box).borderTopWidth) > 0 ? rgb(style(box).borderTopColor) : "none",
       monospacePath: /mono/i.test(style(path).fontFamily),
       close: { tag: close.tagName, background: rgb(style(close).backgroundColor), color: rgb(style(close).color),
                bold: parseInt(style(close).fontWeight, 10) >= 700,
                fullWidth: Math.abs(close.getBoundingClientRect().width - inner) < 1 },
     };`,
    close,
  );

const PDF_DIALOG = {
  results: {
    border: "none",
    monospacePath: false,
    close: { tag: "A", background: "rgb(251, 133, 0)", color: "rgb(250, 249, 246)", bold: false, fullWidth: false },
  },
  library: {
    border: "rgb(217, 225, 231)",
    monospacePath: true,
    close: { tag: "BUTTON", background: "rgb(251, 133, 0)", color: "rgb(255, 255, 255)", bold: true, fullWidth: true },
  },
};

// The open "PDF saved" dialog of a page (opened from its export button with the keyboard): its look, the
// focus kept inside by Tab and Shift+Tab, and the focus back on the export button once Escape closed it.
async function checkPdfDialog(driver, t, page) {
  assert.deepEqual(await pdfDialogLook(driver, t.close), PDF_DIALOG[page]);
  assert.deepEqual(await focused(driver), { inDialog: true, text: t.close, testid: null });
  for (const shift of [false, true]) {
    for (let i = 0; i < 3; i++) {
      const keys = driver.actions();
      if (shift) await keys.keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
      else await keys.sendKeys(Key.TAB).perform();
      const here = await focused(driver);
      assert.ok(here.inDialog, `${shift ? "Shift+Tab" : "Tab"} left the dialog for ${JSON.stringify(here)}`);
    }
  }
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await driver.wait(
    async () => (await driver.findElements(By.css("[role='dialog']"))).length === 0,
    5000,
    "Escape did not close the dialog",
  );
  assert.equal((await focused(driver)).testid, "export-button");
}

// ---- the road ----

async function road(driver, lang) {
  const t = TEXT[lang];
  const shot = (n, name) => screenshot(driver, `road-${lang}-${String(n).padStart(2, "0")}-${name}.png`);

  await driver.get("app://main/home");
  await waitForPage(driver);
  await driver.executeScript(
    "localStorage.clear(); localStorage.setItem('app.language', arguments[0]); sessionStorage.clear();",
    lang,
  );
  await driver.navigate().refresh();
  await waitForPage(driver);

  await check(`${lang}: home, start and upload pages`, async () => {
    await waitForText(driver, t.homeTitle);
    await shot(1, "home");
    await clickWhenReady(driver, button(t.start));
    await waitForPath(driver, "/start");
    await waitForText(driver, t.startTitle);
    await shot(2, "start");
    await clickWhenReady(driver, button(t.upload));
    await waitForPath(driver, "/upload");
    await waitForText(driver, t.tipsTitle);
    await driver.sleep(300);
    await shot(3, "upload-tips");
    await clickWhenReady(driver, button(t.tipsContinue));
    await driver.wait(async () => !(await bodyText(driver)).includes(t.tipsTitle), 5000);
    assert.equal(await driver.executeScript("return localStorage.getItem('app.introduction')"), "true");
    await waitForText(driver, t.uploadTitle);
    // The drop zone's title is two headings on one line, meeting with one blank between them.
    const dropTitle = await driver.executeScript(`
      const title = document.querySelector("[data-testid='drop-title']");
      const headings = [...title.querySelectorAll("h3")];
      return { text: title.innerText, fonts: headings.map((el) => getComputedStyle(el).fontFamily),
               lines: new Set(headings.flatMap((el) => [...el.getClientRects()].map((r) => Math.round(r.bottom)))).size };`);
    assert.equal(dropTitle.text, t.dropTitle);
    assert.equal(dropTitle.fonts.length, 2, JSON.stringify(dropTitle));
    assert.equal(dropTitle.fonts[1], dropTitle.fonts[0], "both headings in the heading font");
    assert.equal(dropTitle.lines, 1, "the two headings on one line");
    await shot(4, "upload");
  });

  await check(`${lang}: Tab skips the closed settings panel and reaches the drop zone`, async () => {
    const passed = await tabTo(driver, "[data-testid='drop-zone']");
    assert.deepEqual(passed.filter((p) => p.inPanel || p.inCollapsed), [], JSON.stringify(passed));
    // Opened, the panel's controls take the focus, but those of a collapsed section do not.
    await clickWhenReady(driver, By.css(`button[aria-label='${t.settings}']`));
    await driver.sleep(400);
    const inPanel = [];
    for (let i = 0; i < 12; i++) {
      await driver.actions().sendKeys(Key.TAB).perform();
      inPanel.push(await driver.executeScript("const el = document.activeElement; return { inCollapsed: Boolean(el.closest('[inert]')), inPanel: Boolean(el.closest('aside')) };"));
    }
    assert.ok(inPanel.some((p) => p.inPanel), "the open panel took no focus");
    assert.deepEqual(inPanel.filter((p) => p.inCollapsed), []);
    await closeSettings(driver, t);
  });

  await check(`${lang}: a long video is refused with the toast unless allowed once`, async () => {
    answerDialogWith(longTalk);
    await pressEnterOn(driver, "[data-testid='drop-zone']");
    await waitForText(driver, t.tooLong);
    assert.deepEqual(dialogRequest(), {
      kind: "open",
      args: { multiple: false, directory: false, filters: [{ name: "Video", extensions: ["mp4"] }] },
    });
    assert.equal(await pathname(driver), "/upload");
    await driver.sleep(600); // the toast slides in
    await shot(5, "upload-too-long");
    await openSettingsSection(driver, t, t.videoSection);
    const allowOnce = By.xpath(`//button[@role='checkbox'][.//span[text()=${JSON.stringify(t.longVideos)}]]`);
    await clickWhenReady(driver, allowOnce);
    await driver.wait(
      async () => (await driver.findElement(allowOnce).getAttribute("aria-checked")) === "true",
      5000,
      "the allowance was not switched on",
    );
    await closeSettings(driver, t);
    await clickWhenReady(driver, By.css("[data-testid='drop-zone']"));
    await waitForPath(driver, "/results");
    // The long video is tiny and has nobody in it: its result comes quickly, without feedback.
    await waitForText(driver, t.noPerson, 120000);
    await shot(6, "results-no-person");
    // Unsaved: the back button asks first.
    await clickWhenReady(driver, By.css("[data-testid='results-back']"));
    await waitForText(driver, t.notSaved);
    await clickWhenReady(driver, button(t.dismiss));
    await waitForPath(driver, "/home");
    // Opening the upload page again takes the allowance back.
    await driver.get("app://main/upload");
    await waitForText(driver, t.uploadTitle); // the page module sets the allowance when it is drawn
    assert.equal(await driver.executeScript("return localStorage.getItem('app.options.long_videos')"), "false");
  });

  await check(`${lang}: a dropped file that is no mp4 gives the invalid-type toast`, async () => {
    await waitForText(driver, t.uploadTitle);
    await drop(driver, [path.join(media, "TALK.MP4"), talk]);
    await waitForText(driver, t.invalidType);
    await driver.sleep(600);
    await shot(7, "upload-invalid-drop");
    assert.equal(await pathname(driver), "/upload");
  });

  for (const [name, chosen] of [
    ["a file that is no video", notAVideo],
    // A folder's path: the core refuses it before it opens anything.
    ["a folder", `${media}/..`],
  ]) {
    await check(`${lang}: an analysis of ${name} ends in a failure said in the page's language`, async () => {
      await driver.get("app://main/upload");
      await waitForText(driver, t.uploadTitle);
      answerDialogWith(chosen);
      await clickWhenReady(driver, By.css("[data-testid='drop-zone']"));
      await waitForPath(driver, "/results");
      await driver.wait(until(driver, "[data-testid='processing-failed']"), 30000, "the failure was never shown");
      assert.equal(await driver.findElement(By.css("[data-testid='processing-failed'] h1")).getText(), t.failed);
      assert.equal(await driver.findElement(By.css("[data-testid='failure-reason']")).getText(), t.notAVideo);
      assert.equal((await driver.findElements(By.css("[data-testid='spinner']"))).length, 0);
      await driver.sleep(600); // a toast would have slid in by now
      const shown = await bodyText(driver);
      // Said once, on the page: no toast repeats it, and the heading of the waiting page is gone.
      assert.equal(shown.split(t.failed).length - 1, 1, shown);
      assert.ok(!shown.includes(t.analysing), shown);
      if (lang === "nl") {
        // The core's English words stay folded away under the Dutch "Technische details".
        const english = shown.match(/\b(the|file|cannot|not|opened|frame|folder|error|failed|is a)\b/gi);
        assert.equal(english, null, `English on the Dutch failure page: ${english} in ${shown}`);
      }
      await driver.findElement(By.css("[data-testid='failure-detail'] summary")).click();
      const detail = await driver.findElement(By.css("[data-testid='failure-detail'] p")).getText();
      assert.ok(/video/.test(detail), `the core's reason: ${detail}`);
      if (chosen === notAVideo) {
        await driver.findElement(By.css("[data-testid='failure-detail'] summary")).click(); // folded again
        await shot(8, "results-failed");
      }
      await clickWhenReady(driver, button(t.chooseOther));
      await waitForPath(driver, "/upload");
    });
  }

  const reflection = "goed zo Łódź € ’ Καλημέρα";
  const title = "Wystąpienie Bob’a – łódź";

  await check(`${lang}: a talk of a real person is analysed and its feedback shown`, async () => {
    await driver.get("app://main/upload");
    await waitForText(driver, t.uploadTitle);
    answerDialogWith(talk);
    await clickWhenReady(driver, By.css("[data-testid='drop-zone']"));
    await waitForPath(driver, "/results");
    await waitForText(driver, t.analysing);
    await shot(9, "results-loading");
    await waitForText(driver, t.feedbackTitle, 180000);
    const video = await driver.findElement(By.css("[data-testid='result-video']"));
    // The asset protocol serves the file with its curly apostrophe and en dash.
    await driver.wait(
      () => driver.executeScript("return arguments[0].readyState >= 1 && arguments[0].duration > 5", video),
      20000,
      "the video never loaded",
    );
    assert.ok(Math.abs((await driver.executeScript("return arguments[0].duration", video)) - 6) < 0.5);
    assert.equal((await driver.findElements(By.css("[data-testid='feedback-card']"))).length, 7);
    await waitForText(driver, t.hiddenHands);
    // The gesture card opens on the gesture bar.
    await clickWhenReady(driver, By.css("[data-pose='delivered_gestures'] button[aria-expanded]"));
    await driver.wait(until(driver, "[data-testid='gesture-bar']"), 5000, "no gesture bar");
    await driver.executeScript("document.querySelector(\"[data-testid='gesture-bar']\").scrollIntoView({ block: 'center' })");
    await driver.sleep(300);
    // The results page's video block (in the screenshot): a plain 16:9 video with square corners, the
    // time line under it. WebKit's element screenshots leave the video's picture out, so the window's
    // own screenshot shows it.
    const corners = await driver.executeScript("return getComputedStyle(arguments[0]).borderTopLeftRadius", video);
    assert.equal(corners, "0px");
    await shot(10, "results");
  });

  await check(`${lang}: at 1280 × 720 the result buttons keep to two lines and the time line to its bar`, async () => {
    const layout = await resultLayout(driver);
    console.log(`results layout (${lang}): ${JSON.stringify(layout)}`);
    assert.deepEqual([layout.width, layout.height], [1280, 720]);
    assertButtonsOnTwoLines(layout);
    assert.ok(layout.segments > 0, "the time line shows no segment");
    assert.deepEqual(layout.overflowing, []);
  });

  await check(`${lang}: a click on a time-line segment moves the video there`, async () => {
    const segments = await driver.executeScript(`
      return [...document.querySelectorAll("[data-testid='timeline-segment']")]
        .map((el, index) => ({ index, pose: el.dataset.pose, left: parseFloat(el.style.left) / 100 }));`);
    assert.ok(segments.length > 0, "the time line shows no segment");
    const target = segments.reduce((a, b) => (b.left > a.left ? b : a));
    assert.ok(target.left > 0, JSON.stringify(segments));
    const elements = await driver.findElements(By.css("[data-testid='timeline-segment']"));
    await elements[target.index].click();
    const video = await driver.findElement(By.css("[data-testid='result-video']"));
    const expected = target.left * (await driver.executeScript("return arguments[0].duration", video));
    await driver.wait(
      async () => Math.abs((await driver.executeScript("return arguments[0].currentTime", video)) - expected) < 0.3,
      10000,
      `the video did not move to ${expected} s`,
    );
  });

  await check(`${lang}: a reflection is typed, the record saved and the PDF written`, async () => {
    await clickWhenReady(driver, By.css("[data-pose='hidden_hands'] button[aria-expanded]"));
    const area = await driver.findElement(By.css("[data-pose='hidden_hands'] textarea"));
    await area.click();
    await typeText(driver, reflection);
    await driver.findElement(By.css("h1")).click(); // leaving the field commits it
    await waitForText(driver, t.reflectionSaved);
    await clickWhenReady(driver, By.css("[data-testid='save-button']"));
    const [stored] = await storedRecords(driver);
    assert.equal(stored.title, "Bob’s talk – v2.mp4");
    assert.equal(stored.video_path, talk);
    assert.equal(stored.reflection.hidden_hands, reflection);
    assert.equal(Object.keys(stored.feedback.items).length, 7);

    const pdf = path.join(work, `Verslag Bob’s – ${lang}.pdf`);
    answerDialogWith(pdf);
    await pressEnterOn(driver, "[data-testid='export-button']");
    await waitForText(driver, t.pdfSaved, 30000);
    const request = dialogRequest();
    assert.equal(request.kind, "save");
    assert.match(request.args.defaultPath, /^Presentatie_Feedback_\d{4}-\d{2}-\d{2}\.pdf$/);
    assert.deepEqual(request.args.filters, [{ name: t.pdfFilter, extensions: ["pdf"] }]);
    assert.equal(await driver.findElement(By.css("[data-testid='pdf-path']")).getText(), pdf);
    const text = pdfText(pdf);
    assert.ok(text.includes(t.pdfTitle), text);
    assert.ok(text.includes(reflection), text);
    await shot(11, "results-pdf-saved");
    await checkPdfDialog(driver, t, "results");
    // Saved with the button: the back button leaves at once.
    await clickWhenReady(driver, By.css("[data-testid='results-back']"));
    await waitForPath(driver, "/home");
  });

  await check(`${lang}: the record is found in the library, renamed and exported`, async () => {
    if ((await pathname(driver)) !== "/home") await driver.get("app://main/home");
    await waitForText(driver, t.homeTitle);
    await clickWhenReady(driver, button(t.library));
    await waitForPath(driver, "/library");
    await waitForText(driver, "Bob’s talk – v2.mp4");
    await shot(12, "library");
    await clickWhenReady(driver, By.css("[data-testid='library-card']"));
    await driver.wait(async () => (await pathname(driver)).startsWith("/library-results/"), 10000);
    const editor = await driver.findElement(By.css("[data-testid='title-editor']"));
    await driver.wait(async () => (await editor.getText()) === "Bob’s talk – v2.mp4", 10000);
    await editor.click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
    await driver.actions().sendKeys(Key.BACK_SPACE).perform();
    await typeText(driver, title);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await driver.wait(async () => (await storedRecords(driver))[0]?.title === title, 5000, "the title was not stored");
    const [stored] = await storedRecords(driver);
    assert.equal(stored.reflection.hidden_hands, reflection);
    await driver.navigate().refresh();
    await waitForPage(driver);
    await driver.wait(async () => (await driver.findElement(By.css("[data-testid='title-editor']")).getText()) === title, 10000);
    await driver.wait(
      () => driver.executeScript("const v = document.querySelector('video'); return v && v.readyState >= 1"),
      20000,
      "the library's video never loaded",
    );
    await driver.sleep(500); // let the reloaded page paint its title and video frame
    assert.deepEqual((await resultLayout(driver)).overflowing, []);
    // The two columns scroll each by itself; the content area around them has nothing to scroll.
    const scrollers = await driver.executeScript(`
      return [...document.querySelectorAll("main *")].filter((el) => {
        const style = getComputedStyle(el);
        return /auto|scroll/.test(style.overflowY) && el.scrollHeight > el.clientHeight;
      }).map((el) => el.dataset.testid || el.tagName);`);
    assert.deepEqual(scrollers.filter((name) => name !== "library-side" && name !== "library-feedback"), []);
    await shot(13, "library-result");
    // The saved-result page's video block keeps its rounded corners.
    assert.equal(await driver.executeScript("return getComputedStyle(document.querySelector('video')).borderTopLeftRadius"), "12px");

    const pdf = path.join(work, `Bibliotheek – ${lang}.pdf`);
    answerDialogWith(pdf);
    await pressEnterOn(driver, "[data-testid='export-button']");
    await waitForText(driver, t.pdfSaved, 30000);
    assert.match(dialogRequest().args.defaultPath, new RegExp(`^Feedback_${title}_\\d{4}-\\d{2}-\\d{2}\\.pdf$`));
    const text = pdfText(pdf);
    assert.ok(text.includes(reflection), text);
    await shot(13, "library-result-pdf-saved");
    await checkPdfDialog(driver, t, "library");
  });

  await check(`${lang}: the record is deleted from the library`, async () => {
    await driver.get("app://main/library");
    await waitForPage(driver);
    await waitForText(driver, title);
    const card = await driver.findElement(By.css("[data-testid='library-card']"));
    await driver.actions().contextClick(card).perform();
    await waitForText(driver, t.deletePresentation);
    await shot(14, "library-delete");
    await clickWhenReady(driver, button(t.deletePresentation));
    await waitForText(driver, t.noPresentations, 20000);
    assert.deepEqual(await storedRecords(driver), []);
    await shot(15, "library-empty");
  });

  await check(`${lang}: on a saved result without video the information icon explains itself on focus`, async () => {
    const entry = "lost talk.mp4-1765584000000";
    await driver.executeScript(
      `const record = { feedback: { empty: false, gestures_perc: 0.2, items: { hidden_hands: 2 } }, detections: [],
         date: 1765584000000, group: "no-group", version: "1.0.0", length: 30, video_path: "", title: "lost talk.mp4",
         entry: arguments[0], reflection: {} };
       const bytes = new TextEncoder().encode(JSON.stringify(record));
       localStorage.setItem("app.library." + arguments[0], btoa(String.fromCharCode(...bytes)));`,
      entry,
    );
    await driver.get(`app://main/library-results/${encodeURIComponent(entry)}/`);
    await waitForPage(driver);
    await waitForText(driver, t.videoNotFound);
    const tooltipShown = () =>
      driver.executeScript("return getComputedStyle(document.querySelector(\"[data-testid='no-video-info'] [role='tooltip']\")).display");
    assert.equal(await tooltipShown(), "none");
    await tabTo(driver, "[data-testid='no-video-info']");
    assert.equal(await tooltipShown(), "flex");
    await waitForText(driver, t.videoExplanation);
    await shot(16, "library-result-no-video-focus");
  });
}

function until(driver, selector) {
  return async () => (await driver.findElements(By.css(selector))).length > 0;
}

// The whole road runs under strace: nothing of the user's may leave the machine.
const trace = path.join(work, "connections.log");
const session = await startDriver();
let driver;
try {
  driver = await session.startProgram(tracedBinary(binary, trace));
  for (const lang of (process.env.OV_ROAD_LANGUAGES ?? "nl,en").split(",")) await road(driver, lang);
} finally {
  if (driver) await driver.quit().catch(() => {});
  session.stop();
}
await check("the program and its children connect to nothing but 127.0.0.1 and local sockets", async () => {
  // strace writes the rest of its log when the last of the program's processes has ended.
  for (let i = 0; i < 100 && spawnSync("pgrep", ["-f", trace]).status === 0; i++) {
    await new Promise((r) => setTimeout(r, 100));
  }
  const connections = connectionsInTrace(trace);
  assert.ok(connections.local > 0, "the trace holds no connection at all");
  assert.deepEqual(connections.outside, []);
});
fs.rmSync(work, { recursive: true, force: true });

process.exit(report());
