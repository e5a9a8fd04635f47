// Restoring a saved layout of 10 and of 50 terminal windows: time from choosing the project in the
// picker until every window is on the canvas, until every shell runs, and until every terminal in
// view shows its shell's prompt. The same grid is restored at 100 % zoom (a few windows in view) and at 50 % (most).
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, homeEnv, repoRoot } from "../tests/e2e/harness.mjs";
import { By, PROMPT, waitFor } from "../tests/e2e/page.mjs";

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
    // The shells are counted from here, as the app's bash children; the click comes a WebDriver
    // round trip later, so this time is slightly long.
    const asked = Date.now();
    let shells = null;
    const countShells = setInterval(() => {
      if (shells === null && app.childrenNamed("bash").length >= count) shells = (Date.now() - asked) / 1000;
    }, 10);
    // Clicked and timed inside the page, so that no WebDriver round trip is counted.
    const timing = await app.driver.executeAsyncScript(
      `const [item, count, source, done] = arguments;
       const prompt = new RegExp(source, "m");
       const start = performance.now();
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
           done({ prompts: (performance.now() - start) / 1000, windows: shown / 1000, inView: rows.length });
         } else requestAnimationFrame(check);
       };
       check();`,
      item,
      count,
      PROMPT.source,
    );
    await waitFor(async () => shells !== null, 60000, "every shell");
    clearInterval(countShells);
    return { ...timing, shells };
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
}

for (const scale of [1, 0.5]) {
  const few = await restore(10, scale);
  const many = await restore(50, scale);
  for (const [count, timing] of [[10, few], [50, many]]) {
    console.log(
      `restore of ${count} terminal windows at ${scale * 100} %: all windows on the canvas after ${timing.windows.toFixed(2)} s, ` +
        `every shell running after ${timing.shells.toFixed(2)} s, the prompts of the ${timing.inView} in view shown after ${timing.prompts.toFixed(2)} s`,
    );
  }
  const done = (timing) => Math.max(timing.windows, timing.shells, timing.prompts);
  console.log(
    `50 against 10 at ${scale * 100} %: ${(done(many) / done(few)).toFixed(2)}× until every window is on the canvas, every shell runs ` +
      `and every prompt in view shows (goal <= 1.5×); ${(many.prompts / few.prompts).toFixed(2)}× to the prompts in view alone`,
  );
}
