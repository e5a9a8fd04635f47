// Git in the real app, with a terminal printing all along: how soon one saved file's tree mark
// follows it, how soon the Changes window shows the diff of a 5000-line file with 200 changed
// lines after it is selected, and the page's longest stall over all of it.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { Key, launchApp } from "../tests/e2e/harness.mjs";
import { PROMPT, openProject, terminalCount, typeInto, waitFor, waitForScreen } from "../tests/e2e/page.mjs";

const RUNS = Number(process.env.ORVANE_BENCH_RUNS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;
const git = (dir, ...args) => execFileSync("git", ["-C", dir, "-c", "user.name=b", "-c", "user.email=b@b", ...args], { stdio: "pipe" });
const source = (changedEvery) =>
  Array.from({ length: 5000 }, (_, i) => `export const value${i} = ${changedEvery && i % changedEvery === 0 ? `"changed ${i}"` : i}; // line ${i}`).join("\n") + "\n";

// The page's longest gap between timer and frame ticks since the probe started (WebKit has no
// long-task observer), in all and in each phase the bench names, so that a stall can be told to
// come from the printing terminal alone or from what a phase adds to it.
const START_PROBE = `
  window.__longest = 0;
  window.__phase = "the terminal printing alone";
  window.__longestIn = {};
  let last = performance.now();
  const note = () => {
    const now = performance.now();
    window.__longest = Math.max(window.__longest, now - last);
    window.__longestIn[window.__phase] = Math.max(window.__longestIn[window.__phase] ?? 0, now - last);
    last = now;
  };
  const tick = () => { note(); window.__probe = setTimeout(tick, 0); };
  const frame = () => { note(); window.__frame = requestAnimationFrame(frame); };
  tick(); frame();`;
const STOP_PROBE = `clearTimeout(window.__probe); cancelAnimationFrame(window.__frame); return [window.__longest, window.__longestIn];`;
const phase = (driver, name) => driver.executeScript(`window.__phase = arguments[0];`, name);
const ALONE_MS = 3000;

/** Resolves with the page's clock (ms since the epoch) when the row `name` has (or lacks) a mark. */
function markSeen(driver, name, marked) {
  return driver.executeAsyncScript(
    `const [name, marked, done] = arguments;
     const check = () => {
       const row = [...document.querySelectorAll(".tree-rows > .tree-row")].find((r) => r.querySelector(".tree-name").textContent === name);
       if (row && row.classList.contains("git-modified") === marked) done(performance.timeOrigin + performance.now());
       else requestAnimationFrame(check);
     };
     check();`,
    name,
    marked,
  );
}

/**
 * Selects `name` in the Changes window; resolves with ms until its diff rows are laid out: all
 * `rows` added lines in the page, or, for a diff longer than the view, added lines among rows
 * that reach the view's bottom (the window keeps only the rows near the view in the page).
 */
function diffShown(driver, name, rows) {
  return driver.executeAsyncScript(
    `const [name, rows, done] = arguments;
     const row = [...document.querySelectorAll(".changes-row")].find((r) => r.querySelector(".changes-name").textContent === name);
     const start = performance.now();
     row.querySelector(".changes-counts").click();
     const shown = () => {
       const view = document.querySelector(".changes-diff").getBoundingClientRect();
       const lines = document.querySelectorAll(".changes-diff .diff-line");
       const added = document.querySelectorAll(".changes-diff .diff-line.diff-added").length;
       return added >= rows || (added > 0 && lines[lines.length - 1].getBoundingClientRect().bottom >= view.bottom);
     };
     const check = () => {
       if (shown()) {
         requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
       } else setTimeout(check, 0);
     };
     check();`,
    name,
    rows,
  );
}

const dir = mkdtempSync(path.join(tmpdir(), "orvane-bench-git-"));
for (let d = 0; d < 20; d++) {
  mkdirSync(path.join(dir, `pkg${d}`));
  for (let f = 0; f < 100; f++) writeFileSync(path.join(dir, `pkg${d}`, `file${f}.ts`), `export const f${f} = ${f};\n`);
}
writeFileSync(path.join(dir, "long.ts"), source(0));
writeFileSync(path.join(dir, "saved.ts"), "export const saved = 0;\n");
writeFileSync(path.join(dir, "small.ts"), "export const small = 0;\n");
git(dir, "init", "-q");
git(dir, "add", "-A");
git(dir, "commit", "-qm", "first");
writeFileSync(path.join(dir, "long.ts"), source(25));
writeFileSync(path.join(dir, "small.ts"), "export const small = 1;\n");

const app = await launchApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 60000 });
  await openProject(driver, dir);
  const [terminal] = await terminalCount(driver, 1);
  await waitForScreen(driver, terminal, PROMPT, "the prompt");
  await typeInto(driver, terminal, "for i in $(seq 1 100000); do echo \"streaming line $i\"; sleep 0.005; done", Key.ENTER);
  await markSeen(driver, "saved.ts", false);
  await driver.executeScript(START_PROBE);
  await new Promise((resolve) => setTimeout(resolve, ALONE_MS));
  await phase(driver, "tree marks");

  const marked = [];
  const cleared = [];
  for (let run = 0; run < RUNS; run++) {
    for (const [content, mark, into] of [["export const saved = 1;\n", true, marked], ["export const saved = 0;\n", false, cleared]]) {
      const seen = markSeen(driver, "saved.ts", mark);
      const written = Date.now();
      writeFileSync(path.join(dir, "saved.ts"), content);
      into.push((await seen) - written);
    }
  }
  console.log(`one saved file's tree mark shown after ${ms(median(marked))}, cleared after ${ms(median(cleared))} (goal <= 500 ms; runs: ${marked.map(ms).join(", ")} / ${cleared.map(ms).join(", ")})`);

  await phase(driver, "the Changes window opening");
  await (await driver.findElement({ xpath: "//header//button[normalize-space()='Changes']" })).click();
  await waitFor(() => driver.executeScript(`return document.querySelectorAll(".changes-row").length >= 2`), 10000, "the changed files");
  const shown = [];
  await phase(driver, "diffs selected");
  for (let run = 0; run < RUNS; run++) {
    await diffShown(driver, "small.ts", 1);
    shown.push(await diffShown(driver, "long.ts", 200));
  }
  console.log(`diff of a 5000-line file with 200 changed lines shown ${ms(median(shown))} after selection (goal <= 100 ms; runs: ${shown.map(ms).join(", ")})`);
  const [longest, longestIn] = await driver.executeScript(STOP_PROBE);
  console.log(`longest page stall through all of it, with a terminal printing: ${ms(longest)} (goal <= 50 ms)`);
  console.log(`  longest in each phase: ${Object.entries(longestIn).map(([name, value]) => `${name} ${ms(value)}`).join(", ")}`);
} finally {
  await app.close();
  rmSync(dir, { recursive: true, force: true });
}
