// Restoring a saved layout of 20 terminal windows: time from choosing the project in the picker
// until every terminal shows its shell's prompt.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, homeEnv, repoRoot } from "../tests/e2e/harness.mjs";
import { By, PROMPT, screenText, terminalWindows, waitFor } from "../tests/e2e/page.mjs";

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
  const started = Date.now();
  await item.click();
  await waitFor(async () => {
    const wins = await terminalWindows(app.driver);
    if (wins.length !== COUNT) return false;
    for (const win of wins) if (!PROMPT.test(await screenText(app.driver, win))) return false;
    return true;
  }, 60000, "every prompt");
  const seconds = (Date.now() - started) / 1000;
  console.log(`restore of ${COUNT} terminal windows until every prompt shows: ${seconds.toFixed(2)} s (goal < 1.5 s; includes WebDriver polling)`);
} finally {
  await app.close();
  rmSync(project, { recursive: true, force: true });
}
