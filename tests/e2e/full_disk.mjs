// The page's storage on a full disk, in the real window and in both languages. The web view takes a
// value at once and writes it to its database on disk later, where a full disk loses it without a word;
// so with a small file system under XDG_DATA_HOME filled up to its last byte: "Save to library" says
// that the result could not be saved and keeps asking before the page is left, a title edit and a
// reflection on the saved result's page say so too, and nothing counts as stored. Once there is room
// again the same result is saved, and the next start finds it, with the saved result's old title.
//   node full_disk.mjs <path to ostrel-vantyk>
// Mounting the small file system needs root; elsewhere the test is skipped (exit code 77).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import {
  binaryArgument,
  checks,
  libraryRecord,
  startDriver,
  storedRecord,
  storeRecord,
  waitForPage,
} from "./session.mjs";

const SKIPPED = 77;
const binary = binaryArgument("full_disk.mjs");
const { check, report } = checks();
const session = await startDriver();
const data = path.join(session.home, "data");
fs.mkdirSync(data, { recursive: true });
try {
  execFileSync("mount", ["-t", "tmpfs", "-o", "size=16m,mode=0700", "tmpfs", data], { stdio: "pipe" });
} catch (error) {
  console.log(`skipped: a small file system cannot be mounted here (${String(error.stderr || error.message).trim()})`);
  session.stop();
  process.exit(SKIPPED);
}

const filler = path.join(data, "filler");
// Writes into the file system until it refuses a single byte more.
function fillTheDisk() {
  const fd = fs.openSync(filler, "a");
  try {
    for (let size = 1 << 20; size >= 1; ) {
      try {
        fs.writeSync(fd, Buffer.alloc(size));
      } catch {
        size = Math.floor(size / 2);
      }
    }
  } finally {
    fs.closeSync(fd);
  }
  assert.equal(fs.statfsSync(data).bavail, 0, "the disk still has room");
}
const freeTheDisk = () => fs.rmSync(filler, { force: true });

// Whether the web view's storage has written a key to its database on disk (keys in UTF-8, values in
// UTF-16).
function onDisk(key) {
  const needle = Buffer.from(key, "utf8");
  const files = fs.readdirSync(data, { recursive: true }).map((name) => path.join(data, name));
  return files.some((file) => fs.statSync(file).isFile() && file !== filler && fs.readFileSync(file).includes(needle));
}

const TEXTS = {
  nl: { error: "De presentatie kon niet worden opgeslagen.", success: "Je reflectie is opgeslagen.", notSaved: "De presentatie is niet opgeslagen!" },
  en: { error: "The presentation could not be saved.", success: "Saved your reflection.", notSaved: "Presentation was not saved!" },
};

const DATE = 1765584000000;
const record = (title, minute) => libraryRecord(title, DATE + minute * 60000);

const bodyText = (driver) => driver.findElement(By.css("body")).getText();
const waitForText = (driver, text) =>
  driver.wait(async () => (await bodyText(driver)).includes(text), 10000, `"${text}" never appeared`);
// Waits until the toasts that are up have gone, so that the next one is seen as new.
const noToast = (driver, text) =>
  driver.wait(async () => !(await bodyText(driver)).includes(text), 15000, `"${text}" stayed up`);

async function openPage(driver, address) {
  await driver.get(`app://main${address}`);
  await waitForPage(driver);
}

async function openResultsPage(driver, r) {
  await openPage(driver, "/results");
  await driver.executeScript(`window.__OV__.__deliver("processing-results", arguments[0]);`, r);
  return driver.wait(until.elementLocated(By.css("[data-testid='save-button']")), 10000);
}

const saved = { nl: record("bewaard.mp4", 1), en: record("kept.mp4", 2) };
const results = { nl: record("vol.mp4", 3), en: record("full.mp4", 4) };
let driver;
try {
  driver = await session.startProgram(binary);
  for (const lang of ["nl", "en"]) {
    await storeRecord(driver, saved[lang]);
    // On disk before the disk fills up, as a result saved some time earlier is.
    await driver.wait(async () => onDisk(`app.library.${saved[lang].entry}`), 15000, "never written to disk");
  }

  for (const lang of ["nl", "en"]) {
    const t = TEXTS[lang];
    await driver.executeScript("localStorage.setItem('app.language', arguments[0])", lang);
    const savedPage = `/library-results/${encodeURIComponent(saved[lang].entry)}/`;
    await openPage(driver, savedPage);
    const editor = await driver.wait(until.elementLocated(By.css("[data-testid='title-editor']")), 10000);
    fillTheDisk();

    await check(`${lang}: a title edit on a full disk says it was not saved and stores nothing`, async () => {
      await driver.executeScript(
        "arguments[0].focus(); arguments[0].textContent = 'Nieuwe titel'; arguments[0].blur();",
        editor,
      );
      await waitForText(driver, t.error);
      assert.equal((await storedRecord(driver, saved[lang].entry)).title, saved[lang].title);
      await noToast(driver, t.error);
    });

    await check(`${lang}: a reflection on a full disk says it was not saved and stores nothing`, async () => {
      await driver.findElement(By.css("[data-pose='hidden_hands'] button[aria-expanded]")).click();
      const area = await driver.findElement(By.css("[data-pose='hidden_hands'] textarea"));
      await area.sendKeys("geen plaats");
      await driver.findElement(By.css("[data-testid='title-editor']")).click(); // leaving the field commits it
      await waitForText(driver, t.error);
      assert.ok(!(await bodyText(driver)).includes(t.success));
      assert.deepEqual((await storedRecord(driver, saved[lang].entry)).reflection, {});
      await noToast(driver, t.error);
    });

    await check(`${lang}: "Save to library" on a full disk says so, stores nothing and keeps asking`, async () => {
      const save = await openResultsPage(driver, results[lang]);
      await save.click();
      await waitForText(driver, t.error);
      assert.equal(await storedRecord(driver, results[lang].entry), null);
      assert.ok(!onDisk(`app.library.${results[lang].entry}`));
      await driver.findElement(By.css("[data-testid='results-back']")).click();
      await waitForText(driver, t.notSaved);
      await driver.actions().sendKeys("\uE00C").perform(); // Escape: stay on the page
      await noToast(driver, t.error);
    });

    freeTheDisk();
    await check(`${lang}: with room again, the same result is saved`, async () => {
      await driver.findElement(By.css("[data-testid='save-button']")).click();
      await driver.wait(async () => (await storedRecord(driver, results[lang].entry)) !== null, 10000);
      // The storage writes to disk a moment later; the disk is filled again only once it has.
      await driver.wait(async () => onDisk(`app.library.${results[lang].entry}`), 15000, "never written to disk");
      await driver.findElement(By.css("[data-testid='results-back']")).click();
      await driver.wait(async () => (await driver.getCurrentUrl()).endsWith("/home"), 10000, "the page asked again");
    });
  }

  await driver.quit();
  driver = await session.startProgram(binary);
  await check("the next start finds the results saved once there was room, and the old titles", async () => {
    for (const lang of ["nl", "en"]) {
      assert.equal((await storedRecord(driver, results[lang].entry))?.title, results[lang].title, lang);
      assert.equal((await storedRecord(driver, saved[lang].entry))?.title, saved[lang].title, lang);
    }
  });
} finally {
  if (driver) await driver.quit().catch(() => {});
  freeTheDisk();
  try {
    execFileSync("umount", ["-l", data]);
  } catch (error) {
    console.warn(`could not unmount ${data}: ${error.message}`);
  }
  session.stop();
}
process.exit(report());
