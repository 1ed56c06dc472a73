// Starts the real program under WebKitWebDriver and talks to the native side through the page's
// bridge, as the front-end does. Run under an X server (CTest wraps it in xvfb-run):
//   node shell_smoke.mjs <path to ostrel-vantyk> [screenshot folder]
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { binaryArgument, checks, invoke, saveScreenshot, startDriver, waitForPage } from "./session.mjs";

const binary = binaryArgument("shell_smoke.mjs");
const shots = process.argv[3] ? path.resolve(process.argv[3]) : null;

const { check, report } = checks();
const session = await startDriver();
const { home } = session;
const startProgram = () => session.startProgram(binary);

let driver;
try {
  driver = await startProgram();

  await check("the window shows the embedded entry page", async () => {
    assert.equal(await driver.getTitle(), "Ostrel Vantyk");
    const url = await driver.getCurrentUrl();
    assert.match(url, /^app:\/\/main\//);
    assert.equal(await driver.executeScript("return window.isSecureContext"), true);
  });

  await check("is_long_video answers false for a file that cannot be opened", async () => {
    assert.deepEqual(await invoke(driver, "is_long_video", { path: "/nonexistent/talk.mp4" }), { ok: false });
  });

  await check("get_disk_space answers the free bytes of the disk holding the path", async () => {
    const answer = await invoke(driver, "get_disk_space", { path: "/" });
    assert.equal(typeof answer.ok, "number", JSON.stringify(answer));
    const stats = fs.statfsSync("/");
    const expected = stats.bavail * stats.bsize;
    // Other processes write meanwhile: allow a little drift.
    assert.ok(Math.abs(answer.ok - expected) <= Math.max(512 * 1024 * 1024, expected * 0.02), `${answer.ok} vs ${expected}`);
  });

  await check("argument errors and unknown names are rejected with the shell's texts", async () => {
    assert.deepEqual(await invoke(driver, "get_disk_space", {}), {
      error: "invalid args `path` for command `get_disk_space`: command get_disk_space missing required key path",
    });
    assert.deepEqual(await invoke(driver, "is_long_video", { path: 7 }), {
      error: "invalid args `path` for command `is_long_video`: invalid type: integer `7`, expected a string",
    });
    assert.deepEqual(await invoke(driver, "process_Video", { path: "" }), { error: "Command process_Video not found" });
  });

  await check("the shell's own commands follow the access list", async () => {
    assert.deepEqual(await invoke(driver, "plugin:app|version", {}), { ok: "1.0.0" });
    assert.deepEqual(await invoke(driver, "plugin:os|platform", {}), { ok: "linux" });
    const userHome = await invoke(driver, "plugin:path|resolve_directory", { directory: "home" });
    assert.equal(userHome.ok, os.homedir());
    const refused = await invoke(driver, "plugin:process|exit", {});
    assert.ok(typeof refused.error === "string" && refused.error.includes("not allowed"), JSON.stringify(refused));
  });

  await check("the capture scheme answers the page with the CORS headers", async () => {
    const reply = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      fetch(window.__OV__.captureBase + "?message=request")
        .then(async (r) => done({ status: r.status, origin: r.headers.get("Access-Control-Allow-Origin"),
                                  width: r.headers.get("Width"), length: (await r.arrayBuffer()).byteLength }))
        .catch((e) => done({ error: String(e) }));`);
    assert.deepEqual(reply, { status: 200, origin: "*", width: null, length: 0 });
  });

  await check("the asset protocol serves a byte range of a local file and refuses a wrong token", async () => {
    const file = path.join(home, "clip with space.bin");
    fs.writeFileSync(file, Buffer.from("0123456789"));
    const reply = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const url = window.__OV__.convertFileSrc(arguments[0]);
       const wrong = url.replace(/\\/[0-9a-f]{32}\\//, "/00000000000000000000000000000000/");
       Promise.all([fetch(url, { headers: { Range: "bytes=2-5" } }), fetch(wrong)])
         .then(async ([part, refused]) => done({ status: part.status, body: await part.text(), refused: refused.status }))
         .catch((e) => done({ error: String(e) }));`,
      file,
    );
    assert.deepEqual(reply, { status: 206, body: "2345", refused: 403 });
  });

  await check("process_video emits loading-progress [1,1] to the page before the analysis starts", async () => {
    // The analysis thread then makes the page load "/results": answer as soon as both have arrived.
    const event = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const progress = new Promise((resolve) => window.__OV__.listen("loading-progress", (e) => resolve(e.payload)));
      Promise.all([window.__OV__.invoke("process_video", { path: "/nonexistent/talk.mp4" }), progress])
        .then(([answer, payload]) => done({ answer, payload }), (error) => done({ error }));`);
    assert.deepEqual(event, { answer: null, payload: [1, 1] });
    // Let the page's own load of "/results" finish, so it cannot overtake the next check's navigation.
    await driver.wait(async () => {
      try {
        return (await driver.executeScript("return location.pathname")) === "/results";
      } catch {
        return false;  // the page is being replaced
      }
    }, 20000);
    await waitForPage(driver);
  });

  await check("a client-side route loads the entry page", async () => {
    await driver.get("app://main/library-results/talk-1700000000000/");
    await waitForPage(driver);
    assert.equal(await driver.getTitle(), "Ostrel Vantyk");
    assert.equal(await driver.executeScript("return location.pathname"), "/library-results/talk-1700000000000/");
  });

  await check("local storage outlives the program", async () => {
    const stored = `kept-${Date.now()}`;
    await driver.executeScript("localStorage.setItem('app.e2e', arguments[0])", stored);
    await driver.close(); // closes the window, which ends the program
    await driver.quit().catch(() => {});
    driver = await startProgram();
    assert.equal(await driver.executeScript("return localStorage.getItem('app.e2e')"), stored);
  });

  if (shots) await saveScreenshot(driver, path.join(shots, "shell-smoke.png"));
} finally {
  if (driver) await driver.quit().catch(() => {});
  session.stop();
}

process.exit(report());
