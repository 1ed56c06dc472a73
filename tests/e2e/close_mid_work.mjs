// Ending the real program in the middle of work, in the real window: closing the window (as a window
// manager does) while "generate_pdf" waits for a converter that hangs half way through writing the
// PDF, closing it while the camera records, and SIGTERM while both happen. Afterwards no document with
// the user's reflections is left in the temporary folder, no process of the converter runs on, the
// earlier PDF at the target is still there byte for byte with nothing of the new one beside it, and
// the recording plays: OpenCV reads it back with its frames. The camera session reads a clip in
// place of a camera (OV_TEST_CAMERA_FILE), as on the record page's own test.
// The real converter opens its PDF only at the end of its run and is gone a moment later, too quickly
// to be caught there for certain: a stand-in that has begun the PDF and then waits (stand-in/) hangs
// half way on every run. The program runs from a folder of its own beside it, since it starts the
// converter found beside its executable. One run keeps the real converter, stopped as soon as it
// appears.
//   node close_mid_work.mjs <ostrel-vantyk> <clip> <close_window> <count_frames>
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { By } from "selenium-webdriver";
import { binaryArgument, checks, startDriver, waitForPage } from "./session.mjs";

const realBinary = fs.realpathSync(binaryArgument("close_mid_work.mjs"));
const STAND_IN = fileURLToPath(new URL("stand-in/converter_writing.sh", import.meta.url));
const [clip, closeWindow, countFrames] = process.argv.slice(3).map((arg) => path.resolve(arg));
const { check, report } = checks();
const REFLECTION = "Mijn eigen gedachten over de balans";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const numbered = () => fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).map(Number);
// The state letter, parent and process group of a process, or null once it is gone.
function processState(pid) {
  try {
    const [, rest] = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(/\) (?=[A-Z] )/);
    const [state, parent, group] = rest.split(" ");
    return { state, parent: Number(parent), group: Number(group) };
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

// A folder holding a copy of the program with the stand-in as its converter, and links to everything
// else of the runtime folder (its libraries, models, PDF backgrounds). The program is copied: started
// through a link, it would still find its converter beside the linked file.
function programBesideStandIn(work) {
  const folder = path.join(work, "program");
  fs.mkdirSync(folder);
  const runtime = path.dirname(realBinary);
  for (const name of fs.readdirSync(runtime)) {
    if (name !== path.basename(realBinary) && name !== "wkhtmltopdf") {
      fs.symlinkSync(path.join(runtime, name), path.join(folder, name));
    }
  }
  fs.copyFileSync(STAND_IN, path.join(folder, "wkhtmltopdf"));
  fs.chmodSync(path.join(folder, "wkhtmltopdf"), 0o755);
  const copy = path.join(folder, path.basename(realBinary));
  fs.copyFileSync(realBinary, copy);
  fs.chmodSync(copy, 0o755);
  return copy;
}

// One run of the program with a temporary folder of its own, so that what it leaves there is its;
// with the real converter or (standIn) the stand-in.
async function withProgram({ standIn }, body) {
  const temp = fs.mkdtempSync(path.join(os.tmpdir(), "ov-close-"));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "ov-close-work-"));
  const binary = standIn ? programBesideStandIn(work) : realBinary;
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
    await body({ driver, program, temp, work, stopped, standIn });
  } finally {
    for (const group of stopped) {
      try {
        process.kill(-group, "SIGKILL");  // only if the program left the converter's group behind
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

// The processes of the converter's group (the converter and whatever it started) that still run.
const groupAlive = (group) => numbered().filter((pid) => processState(pid)?.group === group && alive(pid));

// Starts an export over an earlier PDF and waits for its converter: the stand-in until it has begun
// the new PDF (it then waits for ever), the real one only until it appears, when it is stopped
// wherever it is. Either way a converter hangs half way, with the program's file for the new PDF
// beside the earlier one.
async function startHungExport({ driver, program, temp, work, stopped, standIn }) {
  const folder = path.join(work, "export");
  fs.mkdirSync(folder);
  const pdf = path.join(folder, "rapport.pdf");
  fs.writeFileSync(pdf, EARLIER_PDF);
  await driver.executeScript(
    `window.__OV__.invoke("generate_pdf", {path: arguments[0], title: "Presentatie Feedback", date: "13-12-2026",
       duration: "1 min", feedbackItems: [{title: "Balans", content: "Jouw Reflectie:\\n" + arguments[1], color: "rood"}],
       dateLabel: "Datum", durationLabel: "Duur", reflectionLabel: "Jouw Reflectie"}).catch(() => {});`,
    pdf, REFLECTION);
  // The program's child that is given the document: the real converter, or the shell running the stand-in.
  const converter = await until("the converter's start", () =>
    numbered().find((pid) => processState(pid)?.parent === program &&
      commandLine(pid).some((arg) => arg.endsWith("feedback_render.html"))));
  stopped.push(converter);
  if (standIn) {
    await until("the stand-in's PDF and helper", () => {
      assert.ok(alive(converter), "the stand-in converter ended before it held its PDF open");
      return openFilesIn(converter, folder).length > 0 && groupAlive(converter).length >= 2;
    });
  } else {
    try {
      process.kill(converter, "SIGSTOP");
    } catch {}  // already gone: said just below
    assert.ok(alive(converter), "the real converter ended before it could be stopped");
  }
  assert.equal(fs.readdirSync(folder).length, 2, `the export's folder: ${fs.readdirSync(folder)}`);
  const folders = fs.readdirSync(temp).filter((name) => name.startsWith("ostrel-vantyk-report-"));
  assert.equal(folders.length, 1, `document folders: ${folders}`);
  const documentText = fs.readFileSync(path.join(temp, folders[0], "feedback_render.html"), "utf8");
  assert.ok(documentText.includes(REFLECTION), "the document holds the reflection");
  return { folder, pdf, converter };
}

function assertExportLeftNothing(temp, { folder, pdf, converter }) {
  assert.deepEqual(fs.readdirSync(temp).filter((name) => name.startsWith("ostrel-vantyk-report-")), [],
    "a document folder with the reflections is left");
  assert.deepEqual(groupAlive(converter), [], "a process of the converter runs on");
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

for (const [converter, standIn] of [
  ["the stand-in converter hangs with its PDF begun", true],
  ["the real converter hangs", false],
]) {
  await withProgram({ standIn }, async (run) => {
    await check(`closing the window while ${converter} leaves no reflections and no converter`, async () => {
      const exporting = await startHungExport(run);
      closeTheWindow();
      await programEnds(run.program);
      assertExportLeftNothing(run.temp, exporting);
    });
  });
}

await withProgram({ standIn: false }, async ({ driver, program, work }) => {
  await check("closing the window while recording leaves a recording that plays", async () => {
    const recording = await startRecording(driver, work);
    closeTheWindow();
    await programEnds(program);
    assertRecordingPlays(recording);
  });
});

await withProgram({ standIn: true }, async (run) => {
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
