// Terminal output throughput: `cat` of a 100 MB file in the app's active terminal window, timed
// until the last line is on the emulator's screen, next to the same bytes written straight into
// a bare emulator in the same webview, and next to the `xterm` program on the same display.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { Key, launchApp, startXvfb } from "../tests/e2e/harness.mjs";
import { PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "../tests/e2e/page.mjs";
import { bareSeconds, loadBareEmulator, makeChunk } from "./bareEmulator.mjs";
import { processNamed, rssMb } from "./processMemory.mjs";

const SIZE = Number(process.env.ORVANE_BENCH_MB ?? 100) * 1024 * 1024;
const RUNS = Number(process.env.ORVANE_BENCH_RUNS ?? 3);
const SETTLE_MS = 5000;

function writeFile(file) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < SIZE; i++) {
    const chunk = makeChunk(i);
    parts.push(chunk);
    size += chunk.length;
  }
  writeFileSync(file, parts.join(""));
  return size;
}

const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];

/** `cat` in the app's window, timed until the end mark is on the emulator's screen. */
async function appSeconds(driver, win, file, run) {
  const mark = `BENCH-${run + 2}-END`;
  const started = Date.now();
  await typeInto(driver, win, `clear; cat ${file}; echo BENCH-$((1+${run + 1}))-END`, Key.ENTER);
  const ended = await driver.executeAsyncScript(
    `const [win, mark, done] = arguments;
     const rows = win.querySelector(".terminal-body").shadowRoot.querySelector(".xterm-rows");
     const check = () => (rows.textContent.includes(mark) ? done(Date.now()) : requestAnimationFrame(check));
     check();`,
    win,
    mark,
  );
  return (ended - started) / 1000;
}

const dir = mkdtempSync(path.join(tmpdir(), "orvane-bench-"));
const file = path.join(dir, "output.txt");
const bytes = writeFile(file);
const mb = bytes / 1e6;
const xvfb = await startXvfb();
try {
  const app = await launchApp({ xvfb });
  try {
    await openProject(app.driver, dir);
    const [win] = await waitFor(async () => {
      const w = await terminalWindows(app.driver);
      return w.length === 1 ? w : null;
    }, 10000, "the terminal");
    await waitForScreen(app.driver, win, PROMPT, "the prompt");
    await app.driver.manage().setTimeouts({ script: 600000 });
    await loadBareEmulator(app.driver);
    const web = processNamed("WebKitWebProces");
    const rssBefore = rssMb(web);
    let rssAfter = 0;
    let rssSettled = 0;

    // The machine's load varies from run to run, so the two are measured in turns. Memory is
    // read around the first run in the app, before the bare emulator has run at all.
    const appRates = [];
    const bareRates = [];
    for (let run = 0; run < RUNS; run++) {
      appRates.push(mb / (await appSeconds(app.driver, win, file, run)));
      if (run === 0) {
        rssAfter = rssMb(web);
        // What stays once the engine has had a moment to collect the flood's garbage.
        await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
        rssSettled = rssMb(web);
      }
      bareRates.push(mb / (await bareSeconds(app.driver, bytes)));
    }
    const appRate = median(appRates);
    const bareRate = median(bareRates);
    const list = (rates) => rates.map((r) => r.toFixed(1)).join(", ");
    console.log(`app terminal window: ${appRate.toFixed(1)} MB/s median of ${RUNS} runs of ${mb.toFixed(0)} MB (${list(appRates)})`);
    console.log(`bare emulator in the same webview: ${bareRate.toFixed(1)} MB/s median (${list(bareRates)})`);
    console.log(`ratio app / bare: ${(appRate / bareRate).toFixed(2)} (goal >= 0.9)`);
    const growth = (rss) => `${rss.toFixed(0)} MB (+${(rss - rssBefore).toFixed(0)} MB)`;
    console.log(`web process resident memory: ${rssBefore.toFixed(0)} MB before, ${growth(rssAfter)} right after, ${growth(rssSettled)} ${SETTLE_MS / 1000} s later (goal: growth < 100 MB)`);
  } finally {
    await app.close({ keepXvfb: true });
  }

  // A display of its own: the app's display has just lost many clients at once.
  xvfb.process.kill("SIGTERM");
  const display = await startXvfb();
  try {
    const t0 = Date.now();
    const xterm = spawnSync("xterm", ["-geometry", "72x18", "-e", "cat", file], { env: { ...process.env, DISPLAY: display.display }, timeout: 300000 });
    const xtermSeconds = (Date.now() - t0) / 1000;
    console.log(xterm.status === 0
      ? `xterm program: ${(mb / xtermSeconds).toFixed(1)} MB/s (${xtermSeconds.toFixed(2)} s; goal: the app is faster)`
      : `xterm program failed: ${xterm.error ?? xterm.status} ${String(xterm.stderr).trim()}`);
  } finally {
    display.process.kill("SIGTERM");
  }
} finally {
  xvfb.process.kill("SIGTERM");
  rmSync(dir, { recursive: true, force: true });
}
