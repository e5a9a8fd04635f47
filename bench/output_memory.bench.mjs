// Memory kept for terminal output: resident memory of the app (core) process and of the web
// process before and after a flood of output in one terminal, and over cycles of opening a
// terminal, printing into it and closing it. Both should come back to where they started.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, Key, launchApp } from "../tests/e2e/harness.mjs";
import { processNamed, rssMb, sleep } from "./processMemory.mjs";
import { PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "../tests/e2e/page.mjs";

const FLOOD_MB = Number(process.env.ORVANE_BENCH_FLOOD_MB ?? 200);
const CYCLES = Number(process.env.ORVANE_BENCH_CYCLES ?? 30);
const CYCLE_MB = 2;
const SETTLE_MS = 5000;

/** Prints `mb` MB of numbered lines in the window's shell and waits until the end mark shows. */
async function print(driver, win, mb, mark, timeoutMs = 600000) {
  await typeInto(driver, win, `seq 1 100000000 | head -c ${mb * 1024 * 1024}; echo; echo ${mark}-$((1+1))`, Key.ENTER);
  await waitForScreen(driver, win, new RegExp(`${mark}-2`), mark, timeoutMs);
}

const project = mkdtempSync(path.join(tmpdir(), "orvane-bench-"));
const app = await launchApp();
try {
  const { driver } = app;
  await openProject(driver, project);
  const [win] = await waitFor(async () => {
    const w = await terminalWindows(driver);
    return w.length === 1 ? w : null;
  }, 10000, "the terminal");
  await waitForScreen(driver, win, PROMPT, "the prompt");
  const core = processNamed("orvane");
  const web = processNamed("WebKitWebProces");
  await sleep(SETTLE_MS);
  const start = { core: rssMb(core), web: rssMb(web) };
  const report = (label, now, goal) =>
    console.log(`${label}: core ${now.core.toFixed(0)} MB (${(now.core - start.core >= 0 ? "+" : "")}${(now.core - start.core).toFixed(0)} MB), web ${now.web.toFixed(0)} MB (${(now.web - start.web >= 0 ? "+" : "")}${(now.web - start.web).toFixed(0)} MB)${goal ? `; ${goal}` : ""}`);
  report("at start", start);

  const t0 = Date.now();
  await print(driver, win, FLOOD_MB, "FLOOD");
  const seconds = (Date.now() - t0) / 1000;
  report(`right after ${FLOOD_MB} MB of output (${(FLOOD_MB / seconds).toFixed(0)} MB/s)`, { core: rssMb(core), web: rssMb(web) });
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
  rmSync(project, { recursive: true, force: true });
}
