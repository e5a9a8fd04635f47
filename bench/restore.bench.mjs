// Restoring a saved layout of 10 and of 50 terminal windows: time from choosing the project in the
// picker until every window is on the canvas, until every shell runs, and until every terminal in
// view shows its shell's prompt. The same grid is restored at 100 % zoom (a few windows in view) and at 50 % (most).
// Every figure counts from the click in the picker. One restore that is not counted warms the
// machine's caches first; then the 10 and the 50 take turns `ORVANE_BENCH_RUNS` (default 5) times
// and the medians are compared, as this machine's speed varies from run to run.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, homeEnv, repoRoot } from "../tests/e2e/harness.mjs";
import { By, PROMPT, waitFor } from "../tests/e2e/page.mjs";

const RUNS = Number(process.env.ORVANE_BENCH_RUNS ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Seconds from choosing the project until its `count` windows are on the canvas, and until every prompt shows. */
async function restore(count, scale) {
  const project = mkdtempSync(path.join(tmpdir(), "orvane-restore-"));
  const home = makeHome();
  const windows = Array.from({ length: count }, (_, i) => ({
    type: "terminal", name: `t${i + 1}`, x: 40 + (i % 5) * 540, y: 40 + Math.floor(i / 5) * 340, width: 520, height: 320, z: 11 + i,
  }));
  const state = JSON.stringify({ version: 1, projectPath: project, lastUsed: Date.now(), transform: { x: 0, y: 0, scale }, activeId: null, windows });
  const save = spawnSync(path.join(repoRoot, "build/orvane-headless"), [], {
    input: JSON.stringify({ cmd: "save_canvas_state", args: { projectPath: project, state } }) + "\n",
    env: { ...process.env, ...homeEnv(home) },
  });
  if (!String(save.stdout).startsWith('{"ok"')) throw new Error(`could not save the layout: ${save.stdout}${save.stderr}`);

  const app = await launchApp({ home });
  try {
    await app.driver.manage().setTimeouts({ script: 120000 });
    const item = await waitFor(async () => (await app.driver.findElements(By.css(".project-item")))[0], 10000, "the saved project");
    // The shells are counted as the app's bash children, from outside the page; the moment they
    // all run is set against the click's wall-clock time, which the page hands back.
    let shellsAt = null;
    const countShells = setInterval(() => {
      if (shellsAt === null && app.childrenNamed("bash").length >= count) shellsAt = Date.now();
    }, 10);
    // Clicked and timed inside the page, so that no WebDriver round trip is counted.
    const timing = await app.driver.executeAsyncScript(
      `const [item, count, source, done] = arguments;
       const prompt = new RegExp(source, "m");
       const start = performance.now();
       const clickedAt = performance.timeOrigin + start;
       let shown = null;
       item.click();
       // Windows out of view hold their output until they come into view: only those in view must show it.
       const inView = (element) => {
         const box = element.getBoundingClientRect();
         return box.right > 0 && box.bottom > 0 && box.left < innerWidth && box.top < innerHeight;
       };
       const check = () => {
         const bodies = Array.from(document.querySelectorAll(".terminal-window .terminal-body"));
         if (bodies.length === count && shown === null) shown = performance.now() - start;
         const rows = bodies.filter(inView).map((body) => body.shadowRoot?.querySelector(".xterm-rows"));
         if (bodies.length === count && rows.every((r) => r && prompt.test(Array.from(r.children).map((c) => c.textContent).join("\\n")))) {
           done({ prompts: (performance.now() - start) / 1000, windows: shown / 1000, inView: rows.length, clickedAt });
         } else requestAnimationFrame(check);
       };
       check();`,
      item,
      count,
      PROMPT.source,
    );
    await waitFor(async () => shellsAt !== null, 60000, "every shell");
    clearInterval(countShells);
    const { clickedAt, ...figures } = timing;
    return { ...figures, shells: Math.max(0, shellsAt - clickedAt) / 1000 };
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
}

const done = (timing) => Math.max(timing.windows, timing.shells, timing.prompts);
const seconds = (values) => values.map((v) => v.toFixed(2)).join(", ");

await restore(10, 1);
for (const scale of [1, 0.5]) {
  const runs = { 10: [], 50: [] };
  for (let run = 0; run < RUNS; run++) {
    // Turn about, so that neither count always comes first.
    for (const count of run % 2 === 0 ? [10, 50] : [50, 10]) runs[count].push(await restore(count, scale));
  }
  const medians = {};
  for (const count of [10, 50]) {
    const timings = runs[count];
    const m = (key) => median(timings.map((t) => t[key]));
    medians[count] = { done: median(timings.map(done)), prompts: m("prompts") };
    console.log(
      `restore of ${count} terminal windows at ${scale * 100} % (median of ${RUNS}): all windows on the canvas after ${m("windows").toFixed(2)} s, ` +
        `every shell running after ${m("shells").toFixed(2)} s, the prompts of the ${timings[0].inView} in view shown after ${m("prompts").toFixed(2)} s; ` +
        `all done after ${medians[count].done.toFixed(2)} s (runs: ${seconds(timings.map(done))})`,
    );
  }
  console.log(
    `50 against 10 at ${scale * 100} %: ${(medians[50].done / medians[10].done).toFixed(2)}× until every window is on the canvas, every shell runs ` +
      `and every prompt in view shows (goal <= 1.5×); ${(medians[50].prompts / medians[10].prompts).toFixed(2)}× to the prompts in view alone`,
  );
}
