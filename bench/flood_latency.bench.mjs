// Keystroke to screen while another terminal is flooded: real X key presses into one terminal
// window, timed in the page from the key event until the character is drawn, while `yes` prints
// as fast as it can in a second window; and the same with no flood, for reference.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "../tests/e2e/harness.mjs";
import { By, EMULATOR_PART, PROMPT, openProject, terminalCount, waitForScreen, xdotool } from "../tests/e2e/page.mjs";

const KEYS = Number(process.env.ORVANE_BENCH_KEYS ?? 60);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor((values.length * p) / 100))];

/** Real X input into a window: a click on its body gives it the keyboard, then `keys` (xdotool commands). */
async function typeWithX(app, win, ...keys) {
  const box = await app.driver.executeScript("return arguments[0].querySelector('.terminal-body').getBoundingClientRect().toJSON()", win);
  await xdotool(app, ["mousemove", box.left + box.width / 2, box.top + box.height / 2], ["click", 1]);
  for (const key of keys) await xdotool(app, key);
}

/** Starts timing keys into `win`: each letter key pressed, until its character is on the screen. */
function startTiming(driver, win) {
  return driver.executeScript(
    `const rows = (${EMULATOR_PART})(arguments[0], ".xterm-rows");
     const timing = (window.__keyTiming = { pending: [], samples: [], typed: "" });
     addEventListener("keydown", (event) => {
       if (/^[a-z]$/.test(event.key)) timing.pending.push({ key: event.key, at: performance.now() });
     }, true);
     const text = () => Array.from(rows.children).map((r) => r.textContent).join("");
     // The prompt ends in a space, which the row keeps only once something follows it.
     const base = text().trimEnd() + " ";
     const check = () => {
       const shown = text();
       while (timing.pending.length > 0 && shown.includes(base + timing.typed + timing.pending[0].key)) {
         const { key, at } = timing.pending.shift();
         timing.typed += key;
         timing.samples.push(performance.now() - at);
       }
       requestAnimationFrame(check);
     };
     requestAnimationFrame(check);`,
    win,
  );
}

async function timeKeys(app, win) {
  await typeWithX(app, win, ["key", "ctrl+c"], ["type", "clear"], ["key", "Return"]);
  await sleep(500);
  await startTiming(app.driver, win);
  for (let i = 0; i < KEYS; i++) {
    await xdotool(app, ["key", String.fromCharCode(97 + (i % 26))]);
    await sleep(80);
  }
  await sleep(500);
  return app.driver.executeScript("return window.__keyTiming.samples");
}

const project = mkdtempSync(path.join(tmpdir(), "orvane-bench-latency-"));
const app = await launchApp();
try {
  const { driver } = app;
  await openProject(driver, project);
  await waitForScreen(driver, (await terminalCount(driver, 1))[0], PROMPT, "the first prompt");
  await (await driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"))).click();
  // Windows in the order they were made: the first is flooded, the new one typed into.
  const [flooded, typed] = await terminalCount(driver, 2);
  await waitForScreen(driver, typed, PROMPT, "the second prompt");

  const quiet = await timeKeys(app, typed);
  await typeWithX(app, flooded, ["type", "yes 'the quick brown fox jumps over the lazy dog 0123456789'"], ["key", "Return"]);
  await sleep(1000);
  const flooding = await timeKeys(app, typed);
  await typeWithX(app, flooded, ["key", "ctrl+c"]);

  const report = (name, samples) =>
    samples.length === 0
      ? `${name}: no key reached the screen`
      : `${name}: ${samples.length} of ${KEYS} keys shown, median ${percentile(samples, 50).toFixed(0)} ms, 99th percentile ${percentile(samples, 99).toFixed(0)} ms`;
  console.log(report("keystroke to screen, no other output", quiet));
  console.log(`${report("keystroke to screen while another terminal is flooded", flooding)} (goal: 99th percentile <= 50 ms)`);
} finally {
  await app.close();
  rmSync(project, { recursive: true, force: true });
}
