// Ending the real program in the middle of work, in the real window: closing the window (as a window
// manager does) while "generate_pdf" waits for a converter that hangs half way through writing the
// PDF, closing it while the camera records, and SIGTERM while both happen. Afterwards no document with
// the user's reflections is left in the temporary folder, no converter runs on, the earlier PDF at
// the target is still there byte for byte with nothing of the new one beside it, and the recording
// plays: OpenCV reads it back with its frames. The camera session reads a clip in
// place of a camera (OV_TEST_CAMERA_FILE), as on the record page's own test.
//   node close_mid_work.mjs <ostrel-vantyk> <clip> <close_window> <count_frames>
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import { binaryArgument, checks, startDriver, waitForPage } from "./session.mjs";

const binary = fs.realpathSync(binaryArgument("close_mid_work.mjs"));
const [clip, closeWindow, countFrames] = process.argv.slice(3).map((arg) => path.resolve(arg));
const { check, report } = checks();
const REFLECTION = "Mijn eigen gedachten over de balans";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const numbered = () => fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).map(Number);
// The state letter and parent of a process, or null once it is gone.
function processState(pid) {
  try {
    const [, rest] = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(/\) (?=[A-Z] )/);
    const [state, parent] = rest.split(" ");
    return { state, parent: Number(parent) };
  } catch {
    return null;
  }
}
const alive = (pid) => {
  const s = processState(pid);
  return s !== null && s.state !== "Z";
};
const commandLine = (pid) => {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
  } catch {
    return [];
  }
};

async function until(what, condition, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what} never happened`);
    await sleep(20);
  }
}

// One run of the program with a temporary folder of its own, so that what it leaves there is its.
async function withProgram(body) {
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), "ov-close-"));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "ov-close-work-"));
  Object.assign(process.env, { TMPDIR: temp, OV_TEST_MOCK_CAMERA: "1", OV_TEST_CAMERA_FILE: clip });
  const session = await startDriver();
  delete process.env.TMPDIR;
  let driver;
  const stopped = [];
  try {
    driver = await session.startProgram(binary);
    const program = numbered().find((pid) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/exe`) === binary &&
          fs.readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`TMPDIR=${temp}`);
      } catch {
        return false;
      }
    });
    assert.ok(program, "the program's process was not found");
    await body({ driver, program, temp, work, stopped });
  } finally {
    for (const pid of stopped) {
      try {
        process.kill(pid, "SIGKILL");  // only if the program left it behind
      } catch {}
    }
    if (driver) await driver.quit().catch(() => {});
    session.stop();
    fs.rmSync(temp, { recursive: true, force: true });
    fs.rmSync(work, { recursive: true, force: true });
  }
}

// An earlier export at the target, as the user may have made last week.
const EARLIER_PDF = Buffer.concat([Buffer.from("%PDF-1.4\n"), crypto.randomBytes(200 * 1024), Buffer.from("\n%%EOF\n")]);

// Which files in `folder` the process has open.
function openFilesIn(pid, folder) {
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).map((fd) => {
      try {
        return fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
      } catch {
        return "";
      }
    }).filter((target) => path.dirname(target) === folder);
  } catch {
    return [];
  }
}

// Starts an export over an earlier PDF and waits until its converter has begun writing the new one;
// then the converter is stopped: a converter that hangs half way.
async function startHungExport({ driver, program, temp, work, stopped }) {
  const folder = path.join(work, "export");
  fs.mkdirSync(folder);
  const pdf = path.join(folder, "rapport.pdf");
  fs.writeFileSync(pdf, EARLIER_PDF);
  await driver.executeScript(
    `window.__OV__.invoke("generate_pdf", {path: arguments[0], title: "Presentatie Feedback", date: "13-12-2026",
       duration: "1 min", feedbackItems: [{title: "Balans", content: "Jouw Reflectie:\\n" + arguments[1], color: "rood"}],
       dateLabel: "Datum", durationLabel: "Duur", reflectionLabel: "Jouw Reflectie"}).catch(() => {});`,
    pdf, REFLECTION);
  const converter = await until("the converter's start", () =>
    numbered().find((pid) => processState(pid)?.parent === program && path.basename(commandLine(pid)[0]) === "wkhtmltopdf"));
  stopped.push(converter);
  // The converter opens its PDF late in its run; it is stopped as soon as it has.
  const end = Date.now() + 15000;
  while (openFilesIn(converter, folder).length === 0) {
    assert.ok(alive(converter), "the converter ended before it was seen writing its PDF");
    assert.ok(Date.now() < end, "the converter never opened its PDF");
    await sleep(1);
  }
  process.kill(converter, "SIGSTOP");
  const folders = fs.readdirSync(temp).filter((name) => name.startsWith("ostrel-vantyk-report-"));
  assert.equal(folders.length, 1, `document folders: ${folders}`);
  const documentText = fs.readFileSync(path.join(temp, folders[0], "feedback_render.html"), "utf8");
  assert.ok(documentText.includes(REFLECTION), "the document holds the reflection");
  return { folder, pdf, converter };
}

function assertExportLeftNothing(temp, { folder, pdf, converter }) {
  assert.deepEqual(fs.readdirSync(temp).filter((name) => name.startsWith("ostrel-vantyk-report-")), [],
    "a document folder with the reflections is left");
  assert.ok(!alive(converter), "the converter runs on");
  assert.deepEqual(numbered().filter((pid) => alive(pid) && commandLine(pid).some((arg) => arg.startsWith(temp))), [],
    "a process of the program runs on");
  assert.deepEqual(fs.readdirSync(folder), ["rapport.pdf"], "something of the PDF the converter had begun is left");
  assert.ok(fs.readFileSync(pdf).equals(EARLIER_PDF), "the earlier PDF at the target was changed");
}

// Opens the record page, starts recording and lets it run for a while; gives the recording's path.
async function startRecording(driver, work) {
  const folder = path.join(work, "opnames");
  fs.mkdirSync(folder);
  await driver.executeScript(
    "localStorage.setItem('app.options.out_dir', arguments[0]); localStorage.setItem('app.language', 'nl');" +
      "localStorage.setItem('app.introduction', 'true');",
    folder);
  await driver.get("app://main/record");
  await waitForPage(driver);
  const button = await until("the record button", async () => {
    const found = await driver.findElements(By.css("[data-testid='record-button']"));
    return found.length > 0 && (await found[0].isEnabled()) ? found[0] : null;
  }, 30000);
  await button.click();
  await until("the record timer", async () => (await driver.findElements(By.css("[data-testid='record-timer']"))).length > 0);
  const file = await until("the recording file", () => {
    const names = fs.readdirSync(folder).filter((name) => /^OV-\d+\.mp4$/.test(name));
    return names.length === 1 ? path.join(folder, names[0]) : null;
  });
  await sleep(2500);  // about 50 frames at 20 a second
  return file;
}

function assertRecordingPlays(file) {
  const [frames, size] = execFileSync(countFrames, [file], { encoding: "utf8" }).trim().split(" ");
  assert.ok(Number(frames) >= 20, `OpenCV reads ${frames} frames of ${file}`);
  assert.equal(size, "640x480");
}

const programEnds = (program) => until("the program's end", () => !alive(program), 10000);
const closeTheWindow = () => execFileSync(closeWindow, ["Ostrel Vantyk"]);

await withProgram(async (run) => {
  await check("closing the window while the converter hangs leaves no reflections and no converter", async () => {
    const exporting = await startHungExport(run);
    closeTheWindow();
    await programEnds(run.program);
    assertExportLeftNothing(run.temp, exporting);
  });
});

await withProgram(async ({ driver, program, work }) => {
  await check("closing the window while recording leaves a recording that plays", async () => {
    const recording = await startRecording(driver, work);
    closeTheWindow();
    await programEnds(program);
    assertRecordingPlays(recording);
  });
});

await withProgram(async (run) => {
  await check("SIGTERM while recording and exporting: the recording plays, nothing is left", async () => {
    const recording = await startRecording(run.driver, run.work);
    const exporting = await startHungExport(run);
    process.kill(run.program, "SIGTERM");
    await programEnds(run.program);
    assertRecordingPlays(recording);
    assertExportLeftNothing(run.temp, exporting);
  });
});

process.exit(report());
