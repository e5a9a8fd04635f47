// Restoring a saved layout of 20 terminal windows: time from choosing the project in the picker
// until every terminal shows its shell's prompt.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, homeEnv, repoRoot } from "../tests/e2e/harness.mjs";
import { By, PROMPT, waitFor } from "../tests/e2e/page.mjs";

const COUNT = 20;
const project = mkdtempSync(path.join(tmpdir(), "orvane-restore-"));
const home = makeHome();
const windows = Array.from({ length: COUNT }, (_, i) => ({
  type: "terminal", name: `t${i + 1}`, x: 40 + (i % 5) * 540, y: 40 + Math.floor(i / 5) * 340, width: 520, height: 320, z: 11 + i,
}));
const state = JSON.stringify({ version: 1, projectPath: project, lastUsed: Date.now(), transform: { x: 0, y: 0, scale: 0.5 }, activeId: null, windows });
const save = spawnSync(path.join(repoRoot, "build/orvane-headless"), [], {
  input: JSON.stringify({ cmd: "save_canvas_state", args: { projectPath: project, state } }) + "\n",
  env: { ...process.env, ...homeEnv(home) },
});
if (!String(save.stdout).startsWith('{"ok"')) throw new Error(`could not save the layout: ${save.stdout}${save.stderr}`);

const app = await launchApp({ home });
try {
  const item = await waitFor(async () => (await app.driver.findElements(By.css(".project-item")))[0], 10000, "the saved project");
  // Clicked and timed inside the page, so that no WebDriver round trip is counted.
  const timing = await app.driver.executeAsyncScript(
    `const [item, count, source, done] = arguments;
     const prompt = new RegExp(source, "m");
     const start = performance.now();
     let shown = null;
     item.click();
     const check = () => {
       const rows = Array.from(document.querySelectorAll(".terminal-window .terminal-body"), (body) => body.shadowRoot?.querySelector(".xterm-rows")).filter(Boolean);
       if (rows.length === count && shown === null) shown = performance.now() - start;
       if (rows.length === count && rows.every((r) => prompt.test(Array.from(r.children).map((c) => c.textContent).join("\\n")))) {
         done({ prompts: (performance.now() - start) / 1000, windows: shown / 1000 });
       } else requestAnimationFrame(check);
     };
     check();`,
    item,
    COUNT,
    PROMPT.source,
  );
  console.log(`restore of ${COUNT} terminal windows: all windows on the canvas after ${timing.windows.toFixed(2)} s, every prompt shown after ${timing.prompts.toFixed(2)} s (goal < 1.5 s)`);
} finally {
  await app.close();
  rmSync(project, { recursive: true, force: true });
}
