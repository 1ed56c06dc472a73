// A second start of the program while it runs, as a second click on its launcher does: the second
// start brings the running window to the front, says why on stderr and ends with 0, and nothing of the
// first window's work is lost: what it stores and deletes after the second start is what the next
// start finds.
//   node second_start.mjs <path to ostrel-vantyk>
// Run under an X server of its own (xvfb-run): the stacking of its windows is read with xwininfo.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { binaryArgument, checks, libraryRecord, startDriver, storeRecord } from "./session.mjs";

const binary = binaryArgument("second_start.mjs");
const { check, report } = checks();
const session = await startDriver();

// The top-level windows with a title, topmost first (xwininfo lists the X server's stacking order from
// the top).
function stacking() {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" });
  return [...tree.matchAll(/^\s+(0x[0-9a-f]+) "([^"]*)"/gm)].map(([, id, title]) => ({ id, title }));
}
const topmostOf = (titles) => stacking().find((w) => titles.includes(w.title))?.title;

// Another program's window over the whole screen, as the user's other work is.
function cover() {
  const shown = spawn("xmessage", ["-geometry", "1920x1080+0+0", "-title", "cover", "another program"], {
    stdio: "ignore",
  });
  return shown;
}

// Starts the program a second time, with the same data, and answers how it ended. One that is still
// running at the limit is ended as a log-out ends it (SIGTERM), and answers `ran: true`.
function secondStart(limitMs) {
  return new Promise((resolve) => {
    const child = spawn(binary, [], { stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    let ran = false;
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const limit = setTimeout(() => {
      ran = true;
      child.kill("SIGTERM");
    }, limitMs);
    child.on("exit", (code) => {
      clearTimeout(limit);
      resolve({ code, ran, stderr });
    });
  });
}

const DATE = 1765584000000;
const record = (title, minute) => libraryRecord(title, DATE + minute * 60000);
const libraryKeys = (driver) =>
  driver.executeScript("return Object.keys(localStorage).filter((k) => k.startsWith('app.library.')).sort()");

const deleted = record("deleted.mp4", 1);
const before = record("before.mp4", 2);
const after = record("after.mp4", 3);
let driver;
let covering;
try {
  driver = await session.startProgram(binary);
  await storeRecord(driver, deleted);
  await storeRecord(driver, before);
  covering = cover();
  await driver.wait(async () => topmostOf(["Ostrel Vantyk", "cover"]) === "cover", 10000, "the cover never came up");

  // Generous: the start builds the application's context before it looks at the data folder.
  const second = await secondStart(60000);
  await check("the second start ends with 0 and says why on stderr", () => {
    assert.equal(second.ran, false, `it did not end by itself; stderr: ${second.stderr}`);
    assert.equal(second.code, 0, second.stderr);
    assert.match(second.stderr, /Ostrel Vantyk is already running with the data in \S*com\.ostrel-vantyk\.app/);
    assert.match(second.stderr, /its window was brought to the front, and this start ends/);
  });
  await check("the running window is brought to the front", async () => {
    await driver.wait(
      async () => topmostOf(["Ostrel Vantyk", "cover"]) === "Ostrel Vantyk",
      10000,
      "the window stayed under the other program's",
    );
  });

  // The first window goes on working after the second start: it deletes one result and stores another.
  await driver.executeScript("localStorage.removeItem(arguments[0])", `app.library.${deleted.entry}`);
  await storeRecord(driver, after);
  await driver.quit();
  driver = await session.startProgram(binary);
  await check("the next start finds what the first window stored and deleted after the second start", async () => {
    assert.deepEqual(await libraryKeys(driver), [`app.library.${after.entry}`, `app.library.${before.entry}`]);
  });
} finally {
  if (driver) await driver.quit().catch(() => {});
  covering?.kill();
  session.stop();
}
process.exit(report());
