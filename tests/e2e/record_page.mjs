// The record page in the real window. Without any camera the page says why it cannot film. With
// WebKit's mock camera (OV_TEST_MOCK_CAMERA) the page's camera check passes, and the core's camera
// session reads a clip in place of a camera (OV_TEST_CAMERA_FILE): the preview shows its frames, a
// recording is made and analysed, and leaving the page while recording closes the recording. A camera
// whose few frames are over before the recording begins gives a recording without a frame: the results
// page tells that failure as the recording's and leads back to the record page.
//   node record_page.mjs <path to ostrel-vantyk> <screenshot folder> <clip with a person> <short clip>
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import { assertButtonsOnTwoLines, binaryArgument, checks, resultLayout, saveScreenshot, startDriver, waitForPage } from "./session.mjs";

const binary = binaryArgument("record_page.mjs");
const shots = process.argv[3] ? path.resolve(process.argv[3]) : null;
const { check, report } = checks();

async function screenshot(driver, name) {
  if (!shots) return;
  await driver.sleep(1500);  // the window paints what the page just drew
  await saveScreenshot(driver, path.join(shots, name));
}

// Waits for what the page shows, with room for a busy machine: a page that never shows it fails
// only later.
const SHOWN_WITHIN_MS = 60000;
const bodyText = (driver) => driver.findElement(By.css("body")).getText();
const waitForText = (driver, text) =>
  driver.wait(async () => (await bodyText(driver)).includes(text), SHOWN_WITHIN_MS, `"${text}" never appeared`);
const waitFor = (driver, css) => driver.wait(async () => (await driver.findElements(By.css(css))).length > 0,
  SHOWN_WITHIN_MS, `${css} never appeared`);

// Opens the record page in a language, with the tips dialog already confirmed so it does not cover it.
async function openRecordPage(driver, language) {
  await driver.executeScript(
    "localStorage.setItem('app.language', arguments[0]); localStorage.setItem('app.introduction', 'true');",
    language,
  );
  await driver.get("app://main/record");
  await waitForPage(driver);
}

// Each program run gets the environment its driver was started with.
async function withProgram(environment, body) {
  Object.assign(process.env, environment);
  const session = await startDriver();
  let driver;
  try {
    driver = await session.startProgram(binary);
    await body(driver);
  } finally {
    if (driver) await driver.quit().catch(() => {});
    session.stop();
    for (const name of Object.keys(environment)) delete process.env[name];
  }
}

await withProgram({}, async (driver) => {
  await check("without any camera the record page says that none was found", async () => {
    await openRecordPage(driver, "nl");
    const cameras = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      navigator.mediaDevices.enumerateDevices()
        .then((devices) => done(devices.filter((d) => d.kind === "videoinput").length), () => done(0));`);
    // A machine with a camera of its own cannot show this.
    if (cameras > 0) return;
    await waitFor(driver, "[data-testid='camera-unavailable']");
    const block = await driver.findElement(By.css("[data-testid='camera-unavailable']")).getText();
    assert.match(block, /Niet beschikbaar/);
    assert.match(block, /Geen beschikbare camera gevonden op dit apparaat\./);
    assert.equal((await driver.findElements(By.css("[data-testid='camera-canvas']"))).length, 0);
    await screenshot(driver, "record-missing-nl.png");
  });
});

// The core's reason for a camera session that failed, said by the page in its own language; the core's
// English words stay folded away, so a Dutch page shows no English. Its title says the recording
// failed once "record" was sent; before that nothing was recorded, and the title is the camera
// check's "Niet beschikbaar" / "Disabled feature".
const TITLE = {
  unavailable: { nl: "Niet beschikbaar", en: "Disabled feature" },
  failed: { nl: "Opnemen is mislukt", en: "Recording failed" },
};
async function checkCoreReason(driver, language, title, expected, shot) {
  await waitFor(driver, "[data-testid='camera-unavailable']");
  // The text as rendered (WebDriver's element text also reads a closed details element).
  const block = await driver.executeScript("return document.querySelector(\"[data-testid='camera-unavailable']\").innerText");
  assert.equal(await driver.findElement(By.css("[data-testid='unavailable-reason']")).getText(), expected);
  assert.equal(await driver.findElement(By.css("[data-testid='unavailable-title']")).getText(), TITLE[title][language]);
  if (language === "nl") {
    const english = block.match(/\b(the|camera cannot|cannot|missing|in use|opened|recording|written|error)\b/gi);
    assert.equal(english, null, `English on the Dutch record page: ${english} in ${block}`);
  }
  assert.equal((await driver.findElements(By.css("[data-testid='camera-canvas']"))).length, 0);
  await screenshot(driver, shot);
}

const NO_CAMERA = {
  nl: "De camera kon niet worden geopend. Er is geen camera aangesloten, of een ander programma gebruikt hem.",
  en: "The camera could not be opened. No camera is connected, or another program is using it.",
};

// The web view sees a (mock) camera, but the core finds none to open.
await withProgram({ OV_TEST_MOCK_CAMERA: "1" }, async (driver) => {
  for (const language of ["nl", "en"]) {
    await check(`in ${language}, a camera the core cannot open is explained in the page's language, as not available`, async () => {
      if (fs.readdirSync("/dev").some((name) => name.startsWith("video"))) return; // a machine with a camera
      await openRecordPage(driver, language);
      await checkCoreReason(driver, language, "unavailable", NO_CAMERA[language], `record-no-camera-${language}.png`);
    });
  }
});

const clip = path.resolve(process.argv[4] ?? "");
// The recordings folder's name holds the characters a query string could take apart.
const recordings = path.join(fs.mkdtempSync(path.join(os.tmpdir(), "ov-rec-")), "my talks +&#");
fs.mkdirSync(recordings);
const recordingFiles = () => fs.readdirSync(recordings).filter((name) => /^OV-\d+\.mp4$/.test(name)).sort();

const canvasShowsFrames = (driver) =>
  driver.executeScript(`
    const canvas = document.querySelector("[data-testid='camera-canvas']");
    if (!canvas) return false;
    const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] > 0) return true;
    return false;`);

// The record button takes clicks: once the first frame is drawn, and again 3 s after "record", when
// it turns into the stop button. A click on it before then is lost.
const waitForEnabledRecordButton = (driver, within, message) =>
  driver.wait(
    async () => (await driver.findElement(By.css("[data-testid='record-button']")).isEnabled()),
    within,
    message,
  );

// The preview draws frames and the record button takes clicks.
async function waitForPreview(driver) {
  await waitFor(driver, "[data-testid='camera-canvas']");
  await driver.wait(() => canvasShowsFrames(driver), 20000, "the preview never showed a frame");
  await waitForEnabledRecordButton(driver, 10000, "the record button never woke up");
}

// The file is a finished MP4 (its index written, which happens when the recorder is closed) and no
// longer grows.
// "stop" leads to the results page, which replaces the record page.
async function waitForResultsPage(driver) {
  await driver.wait(async () => {
    try {
      return (await driver.executeScript("return location.pathname")) === "/results";
    } catch {
      return false; // the page is being replaced
    }
  }, 20000, "the results page was never loaded");
  await waitForPage(driver);
}

async function waitForClosedRecording(file) {
  const deadline = Date.now() + 15000;
  let size = -1;
  while (Date.now() < deadline) {
    const bytes = fs.existsSync(file) ? fs.readFileSync(file) : Buffer.alloc(0);
    if (bytes.includes("moov") && bytes.length === size) return;
    size = bytes.length;
    await new Promise((r) => setTimeout(r, 500));
  }
  throw new Error(`${file} was never closed`);
}

await withProgram({ OV_TEST_MOCK_CAMERA: "1", OV_TEST_CAMERA_FILE: clip }, async (driver) => {
  await driver.executeScript("localStorage.setItem('app.options.out_dir', arguments[0])", recordings);

  for (const [language, noAudio] of [
    ["en", "No audio will be recorded."],
    ["nl", "Er wordt geen geluid opgenomen."],
  ]) {
    await check(`the record page in ${language} shows the camera's frames`, async () => {
      await openRecordPage(driver, language);
      await waitForText(driver, noAudio);
      await waitForPreview(driver);
      const size = await driver.executeScript(
        "const c = document.querySelector(\"[data-testid='camera-canvas']\"); return [c.width, c.height];");
      assert.deepEqual(size, [640, 480]);
      await screenshot(driver, `record-${language}.png`);
    });
  }

  let recording;
  await check("a recording of a few seconds is made, stopped and analysed", async () => {
    // The Dutch page from the last check is still open.
    const before = recordingFiles();
    const clicked = Date.now();
    await driver.findElement(By.css("[data-testid='record-button']")).click();
    await waitFor(driver, "[data-testid='record-timer']");
    // The timer counts the seconds: it reaches 00:04 (the recording then lasts long enough for its
    // checks below), and never runs ahead of the time since the click, however slowly it is read.
    const timerText = () => driver.findElement(By.css("[data-testid='record-timer']")).getText();
    let shown = "";
    await driver.wait(async () => (shown = await timerText()) >= "00:04", 30000, "the timer never reached 00:04");
    assert.match(shown, /^00:\d\d$/);
    const seconds = Number(shown.slice(3));
    assert.ok(seconds * 1000 <= Date.now() - clicked, `the timer shows ${shown} ${Date.now() - clicked} ms after the click`);
    await screenshot(driver, "record-recording-nl.png");
    await driver.findElement(By.css("[data-testid='record-button']")).click();
    await waitForResultsPage(driver);
    const added = recordingFiles().filter((name) => !before.includes(name));
    assert.equal(added.length, 1, `new recordings: ${added}`);
    recording = path.join(recordings, added[0]);
    await waitForClosedRecording(recording);
  });

  await check("the results page shows the recording's feedback and plays it", async () => {
    assert.ok(recording, "no recording was made");
    await waitForText(driver, "DIT IS JOUW FEEDBACK!");
    await waitForText(driver, "Dit is hoe je er vandaag bij stond!");
    const played = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const video = document.querySelector("video");
      if (!video) return done({ error: "no video element" });
      const finish = () => done({ src: video.currentSrc, time: video.currentTime, width: video.videoWidth,
                                  duration: video.duration });
      video.addEventListener("timeupdate", () => { if (video.currentTime > 0.5) finish(); });
      video.addEventListener("error", () => done({ error: "media error " + (video.error && video.error.code) }));
      video.play().catch((e) => done({ error: String(e) }));
      setTimeout(finish, 15000);`);
    assert.equal(played.error, undefined, played.error);
    assert.ok(decodeURIComponent(played.src).endsWith(path.basename(recording)), played.src);
    assert.ok(played.time > 0.5, `played to ${played.time}`);
    assert.equal(played.width, 640);
    assert.ok(played.duration >= 3, `lasts ${played.duration} s`);
    const layout = await resultLayout(driver);
    assert.deepEqual(layout.overflowing, [], JSON.stringify(layout));
    assertButtonsOnTwoLines(layout);
    await screenshot(driver, "results-recording-nl.png");
  });

  await check("a recordings folder that cannot be written is explained in Dutch when recording starts", async () => {
    await driver.executeScript("localStorage.setItem('app.options.out_dir', '/proc/no-recordings-here')");
    try {
      await openRecordPage(driver, "nl");
      await waitForPreview(driver);
      await driver.findElement(By.css("[data-testid='record-button']")).click();
      await checkCoreReason(
        driver,
        "nl",
        "failed",
        "De opname kon niet in de opnamelocatie worden bewaard. Kies een andere opnamelocatie in de instellingen.",
        "record-folder-nl.png",
      );
    } finally {
      await driver.executeScript("localStorage.setItem('app.options.out_dir', arguments[0])", recordings);
    }
  });

  await check("leaving the record page while recording sends clean: the recording is closed, nothing follows", async () => {
    await openRecordPage(driver, "nl");
    await waitForPreview(driver);
    const before = recordingFiles();
    await driver.findElement(By.css("[data-testid='record-button']")).click();
    await waitFor(driver, "[data-testid='record-timer']");
    await driver.sleep(1500);
    await driver.findElement(By.css("a[href='/start']")).click();
    await driver.wait(async () => (await driver.executeScript("return location.pathname")) === "/start", 10000);
    await driver.wait(() => recordingFiles().length > before.length, 10000, "no recording was started");
    const file = path.join(recordings, recordingFiles().find((name) => !before.includes(name)));
    await waitForClosedRecording(file);
    // "clean" ends the session without results: the page is not taken to the results.
    await driver.sleep(3000);
    assert.equal(await driver.executeScript("return location.pathname"), "/start");
  });
});

// The short clip's frames are over a moment after "init": the preview keeps its last frame, and a
// recording started after that holds not one frame. That last frame is the empty grey scene (RGB 104,
// 112, 118), the only frame without the photo: once the preview shows it, the camera has delivered
// its last frame, however slowly the machine got there.
const shortClip = path.resolve(process.argv[5] ?? "");
const previewShowsEmptyScene = (driver) =>
  driver.executeScript(`
    const canvas = document.querySelector("[data-testid='camera-canvas']");
    if (!canvas) return false;
    const { data } = canvas.getContext("2d").getImageData(160, 120, 320, 240);
    let off = 0;
    for (let i = 0; i < data.length; i += 4) {
      off += Math.abs(data[i] - 104) + Math.abs(data[i + 1] - 112) + Math.abs(data[i + 2] - 118);
    }
    return off / (data.length / 4) < 12;`);
const FRAMELESS = {
  nl: {
    heading: "De opname kon niet worden geanalyseerd.",
    reason: "Tijdens de opname is er geen enkel beeld van de camera binnengekomen.",
    back: "Opnieuw opnemen",
  },
  en: {
    heading: "The recording could not be analyzed.",
    reason: "Not a single picture came in from the camera during the recording.",
    back: "Record again",
  },
};
await withProgram({ OV_TEST_MOCK_CAMERA: "1", OV_TEST_CAMERA_FILE: shortClip }, async (driver) => {
  await driver.executeScript("localStorage.setItem('app.options.out_dir', arguments[0])", recordings);
  for (const language of ["nl", "en"]) {
    await check(`in ${language}, a recording without a frame is told as a failed recording, back to the record page`, async () => {
      const t = FRAMELESS[language];
      await openRecordPage(driver, language);
      await waitForPreview(driver);
      await driver.wait(() => previewShowsEmptyScene(driver), 20000, "the preview never showed the clip's last frame");
      await driver.findElement(By.css("[data-testid='record-button']")).click();
      // The timer appears with the click that locks the button, so the button is enabled again only
      // once its lock is over.
      await waitFor(driver, "[data-testid='record-timer']");
      await waitForEnabledRecordButton(driver, SHOWN_WITHIN_MS, "the stop button never woke up");
      await driver.findElement(By.css("[data-testid='record-button']")).click();
      await waitForResultsPage(driver);
      await waitFor(driver, "[data-testid='processing-failed']");
      assert.equal(await driver.findElement(By.css("[data-testid='processing-failed'] h1")).getText(), t.heading);
      assert.equal(await driver.findElement(By.css("[data-testid='failure-reason']")).getText(), t.reason);
      const back = await driver.findElement(By.xpath(`//a[normalize-space(.)=${JSON.stringify(t.back)}]`));
      await screenshot(driver, `results-recording-failed-${language}.png`);
      await back.click();
      await driver.wait(async () => {
        try {
          return (await driver.executeScript("return location.pathname")) === "/record";
        } catch {
          return false;
        }
      }, 10000, "the way back did not lead to the record page");
      await waitForPage(driver);
    });
  }
});

fs.rmSync(path.dirname(recordings), { recursive: true, force: true });
process.exit(report());
