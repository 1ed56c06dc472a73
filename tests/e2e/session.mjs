// The real program under WebKitWebDriver, for the end-to-end scripts. Run under an X server.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { Builder, Capabilities } from "selenium-webdriver";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

async function waitForDriver(port, driverProcess) {
  for (let i = 0; i < 100; i++) {
    if (driverProcess.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driverProcess.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("WebKitWebDriver did not start");
}

// The binary from the command line, or exit with the usage text.
export function binaryArgument(script) {
  const binary = path.resolve(process.argv[2] ?? "");
  if (!fs.existsSync(binary)) {
    console.error(`usage: node ${script} <path to ostrel-vantyk> [screenshot folder] (got ${binary})`);
    process.exit(2);
  }
  return binary;
}

// Starts WebKitWebDriver with a home of its own: the program keeps its local storage under the XDG
// data folder, and WebKitWebDriver passes its environment on to the program it starts.
export async function startDriver() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "ov-e2e-"));
  process.env.XDG_DATA_HOME = path.join(home, "data");
  process.env.XDG_CACHE_HOME = path.join(home, "cache");
  // The web process's GL shader cache is still being written while it ends; the tests need none.
  process.env.MESA_SHADER_CACHE_DISABLE = "true";
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", "inherit", "inherit"] });
  await waitForDriver(port, driverProcess);
  return {
    home,
    // Starts the program and waits for its page and bridge.
    async startProgram(binary) {
      const capabilities = new Capabilities();
      capabilities.set("browserName", "ostrel-vantyk");
      capabilities.set("webkitgtk:browserOptions", { binary, args: ["--automation"] });
      const session = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
      await session.manage().setTimeouts({ script: 20000 });
      await waitForPage(session);
      return session;
    },
    stop() {
      driverProcess.kill();
      // The program's helper processes may still be writing their caches while they end: a folder
      // that cannot be removed yet is left behind rather than failing the test.
      try {
        // Node waits retryDelay × attempt between tries: 8 tries at 100 ms are 3.6 s at most.
        fs.rmSync(home, { recursive: true, force: true, maxRetries: 8, retryDelay: 100 });
      } catch (error) {
        console.warn(`left ${home} behind: ${error.message}`);
      }
    },
  };
}

const STRACE_OPTIONS = ["-f", "-qq", "--seccomp-bpf", "-e", "signal=none", "-e", "trace=connect,sendto,sendmmsg"];

// A script that starts the program under strace, which writes every connect and addressed send of the
// program and of all its children (WebKit's processes, the converter) to `log`.
export function tracedBinary(binary, log) {
  const wrapper = path.join(path.dirname(log), "traced-ostrel-vantyk");
  const quote = (text) => `'${text.replaceAll("'", "'\\''")}'`;
  fs.writeFileSync(
    wrapper,
    `#!/bin/sh\nexec strace ${STRACE_OPTIONS.join(" ")} -o ${quote(log)} -- ${quote(binary)} "$@"\n`,
    { mode: 0o755 },
  );
  return wrapper;
}

// Why strace cannot trace a program here, in its own words, or null when it can. Tracing needs ptrace,
// which a container may refuse, as does the kernel to a process that is itself being traced; the
// program would then not even start, and WebKitWebDriver would report only that.
export function tracingRefused() {
  const probe = spawnSync("strace", [...STRACE_OPTIONS, "-o", "/dev/null", "--", "true"], { encoding: "utf8" });
  if (probe.error) return `strace cannot be run: ${probe.error.message}`;
  if (probe.status === 0) return null;
  return probe.stderr.trim() || `strace ended with ${probe.status ?? probe.signal}`;
}

// The addresses in a strace log that are neither local sockets nor 127.0.0.1, and how many local ones
// there were (a log without any means the trace saw nothing).
export function connectionsInTrace(log) {
  const local = /sa_family=(AF_UNIX|AF_NETLINK|AF_UNSPEC)\b|sa_family=AF_INET, [^}]*sin_addr=inet_addr\("127\.0\.0\.1"\)/;
  const addressed = fs.readFileSync(log, "utf8").split("\n").filter((line) => line.includes("sa_family="));
  return {
    local: addressed.filter((line) => local.test(line)).length,
    outside: addressed.filter((line) => !local.test(line)),
  };
}

export function waitForPage(session) {
  return session.wait(
    () => session.executeScript("return Boolean(window.__OV__) && document.readyState === 'complete'"),
    20000,
  );
}

// Writes a screenshot of the window once the page's fonts have loaded and two frames have been painted
// with them: taken earlier, a heading could still be blank or in the fallback font.
export async function saveScreenshot(driver, file) {
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));`);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, await driver.takeScreenshot(), "base64");
}

// What only the real window shows of a page with a result: its size, the time-line segments that run
// past their bar (by how many pixels) and the lines each result button's label takes.
export function resultLayout(driver) {
  return driver.executeScript(`
    const bar = document.querySelector("[data-testid='timeline']");
    const box = bar ? bar.getBoundingClientRect() : null;
    const overflowing = bar
      ? [...bar.querySelectorAll("[data-testid='timeline-segment']")]
          .map((el) => {
            const r = el.getBoundingClientRect();
            return { pose: el.dataset.pose, left: box.left - r.left, right: r.right - box.right };
          })
          .filter((segment) => segment.left > 0.5 || segment.right > 0.5)
      : [];
    const lines = {};
    for (const id of ["save-button", "export-button"]) {
      const label = document.querySelector("[data-testid='" + id + "'] > span");
      if (!label) continue;
      const range = document.createRange();
      range.selectNodeContents(label);
      lines[id] = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    }
    const segments = bar ? bar.querySelectorAll("[data-testid='timeline-segment']").length : 0;
    return { width: innerWidth, height: innerHeight, segments, overflowing, lines };`);
}

// Both result buttons are there, each label on one or two lines.
export function assertButtonsOnTwoLines(layout) {
  for (const id of ["save-button", "export-button"]) {
    assert.ok(layout.lines[id] >= 1 && layout.lines[id] <= 2, `${id}: ${JSON.stringify(layout.lines)}`);
  }
}

// Calls window.__OV__.invoke in the page; answers {ok} or {error}.
export function invoke(driver, command, args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__OV__.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (error) => done({ error }));`,
    command,
    args,
  );
}

// Named checks that go on after a failure; report() prints them and gives the exit code.
export function checks() {
  const results = [];
  return {
    async check(name, body) {
      try {
        await body();
        results.push(`ok   ${name}`);
      } catch (error) {
        results.push(`FAIL ${name}: ${error.name}: ${error.message}`);
      }
    },
    report() {
      console.log(results.join("\n"));
      return results.length > 0 && results.every((r) => r.startsWith("ok")) ? 0 : 1;
    },
  };
}

// A result as the library keeps it; the results page takes it as the core's record too.
export function libraryRecord(title, date) {
  return {
    feedback: { empty: false, gestures_perc: 0.4, items: { closed_position: 2, hidden_hands: 1 }, disabled: {} },
    detections: [{ pose: "closed_position", len: 10, start: 5 }],
    date, group: "no-group", version: "1.0.0", length: 30, video_path: "", title,
    entry: `${title}-${date}`, reflection: {},
  };
}

// Stores a record in the page's storage as the library does (base64 of its UTF-8 JSON), and reads one
// back (null where none is stored).
export function storeRecord(driver, record) {
  return driver.executeScript(
    `const bytes = new TextEncoder().encode(JSON.stringify(arguments[0]));
     localStorage.setItem("app.library." + arguments[0].entry, btoa(String.fromCharCode(...bytes)));`,
    record,
  );
}

export function storedRecord(driver, entry) {
  return driver.executeScript(
    `const text = localStorage.getItem("app.library." + arguments[0]);
     return text && JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(text), (c) => c.charCodeAt(0))));`,
    entry,
  );
}
