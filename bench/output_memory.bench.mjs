// Memory kept for terminal output: resident memory of the app (core) process and of the web
// process before and after a flood of output in one terminal, and over cycles of opening a
// terminal, printing into it and closing it. Both should come back to where they started. The
// flood's growth is set next to that of a bare emulator in the web view of a second run of the
// app, fed the same amount of numbered lines.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, Key, launchApp } from "../tests/e2e/harness.mjs";
import { bareSeconds, loadBareEmulator, seqChunk } from "./bareEmulator.mjs";
import { processNamed, rssMb, sleep } from "./processMemory.mjs";
import { PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "../tests/e2e/page.mjs";

const FLOOD_MB = Number(process.env.ORVANE_BENCH_FLOOD_MB ?? 200);
const CYCLES = Number(process.env.ORVANE_BENCH_CYCLES ?? 30);
const CYCLE_MB = 2;
const SETTLE_MS = 5000;
// The app's default scrollback, which the flood's window has.
const SCROLLBACK = 10000;

/** Prints `mb` MB of numbered lines in the window's shell and waits until the end mark shows. */
async function print(driver, win, mb, mark, timeoutMs = 600000) {
  await typeInto(driver, win, `seq 1 100000000 | head -c ${mb * 1024 * 1024}; echo; echo ${mark}-$((1+1))`, Key.ENTER);
  await waitForScreen(driver, win, new RegExp(`${mark}-2`), mark, timeoutMs);
}

/** A new run of the app with a project open and its first terminal showing the prompt. */
async function launchWithTerminal(project) {
  const app = await launchApp();
  await openProject(app.driver, project);
  const [win] = await waitFor(async () => {
    const w = await terminalWindows(app.driver);
    return w.length === 1 ? w : null;
  }, 10000, "the terminal");
  await waitForScreen(app.driver, win, PROMPT, "the prompt");
  return { app, win };
}

const growth = (now, start) => `${now - start >= 0 ? "+" : ""}${(now - start).toFixed(0)} MB`;

const project = mkdtempSync(path.join(tmpdir(), "orvane-bench-"));
const { app, win } = await launchWithTerminal(project);
try {
  const { driver } = app;
  const core = processNamed("orvane");
  const web = processNamed("WebKitWebProces");
  await sleep(SETTLE_MS);
  const start = { core: rssMb(core), web: rssMb(web) };
  const report = (label, now, goal) =>
    console.log(`${label}: core ${now.core.toFixed(0)} MB (${growth(now.core, start.core)}), web ${now.web.toFixed(0)} MB (${growth(now.web, start.web)})${goal ? `; ${goal}` : ""}`);
  report("at start", start);

  const t0 = Date.now();
  await print(driver, win, FLOOD_MB, "FLOOD");
  const seconds = (Date.now() - t0) / 1000;
  report(`right after ${FLOOD_MB} MB of output (${(FLOOD_MB / seconds).toFixed(0)} MB/s)`, { core: rssMb(core), web: rssMb(web) },
    "goal: web within 100 MB, and no more than the bare emulator's");
  await sleep(SETTLE_MS);
  report(`${SETTLE_MS / 1000} s later`, { core: rssMb(core), web: rssMb(web) }, "goal: core within 20 MB of the start");

  // Close the flood's window, then open, fill and close one terminal per cycle.
  await win.findElement(By.css(".close-btn")).click();
  const newTerminal = await driver.findElement(By.css(".topbar .btn.primary"));
  for (let cycle = 0; cycle < CYCLES; cycle++) {
    await newTerminal.click();
    const [cycleWin] = await waitFor(async () => {
      const w = await terminalWindows(driver);
      return w.length === 1 ? w : null;
    }, 10000, "a new terminal");
    await waitForScreen(driver, cycleWin, PROMPT, "the prompt");
    await print(driver, cycleWin, CYCLE_MB, `CYCLE${cycle}`);
    await cycleWin.findElement(By.css(".close-btn")).click();
    await waitFor(async () => (await terminalWindows(driver)).length === 0, 10000, "the window to close");
  }
  await sleep(SETTLE_MS);
  report(`after ${CYCLES} cycles of open / print ${CYCLE_MB} MB / close`, { core: rssMb(core), web: rssMb(web) }, "goal: neither grows per cycle");
} finally {
  await app.close();
}

const bare = await launchWithTerminal(project);
try {
  const { driver } = bare.app;
  await driver.manage().setTimeouts({ script: 600000 });
  await loadBareEmulator(driver);
  const web = processNamed("WebKitWebProces");
  await sleep(SETTLE_MS);
  const start = rssMb(web);
  const seconds = await bareSeconds(driver, FLOOD_MB * 1024 * 1024, { chunk: seqChunk, scrollback: SCROLLBACK });
  const after = rssMb(web);
  await sleep(SETTLE_MS);
  console.log(`bare emulator in the same web view, ${FLOOD_MB} MB of numbered lines (${(FLOOD_MB / seconds).toFixed(0)} MB/s): web ${start.toFixed(0)} MB at start, ${growth(after, start)} right after, ${growth(rssMb(web), start)} ${SETTLE_MS / 1000} s later`);
} finally {
  await bare.app.close();
  rmSync(project, { recursive: true, force: true });
}
