import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, processExists, startXvfb, within } from "./harness.mjs";
import { By, openProject, terminalWindows, waitFor, windowBox } from "./page.mjs";

const ROUNDS = 50;
const STEPS = 5; // drag steps, each held past the 500 ms autosave
const STEP_PAUSE_MS = 540;
const ROUND_LIMIT_MS = 120000;

/** The state file's text, or null while there is none. */
function stateText(home) {
  const folder = path.join(home, ".pinloom", "state");
  const files = readdirSync(folder).filter((name) => name.endsWith(".json"));
  assert.ok(files.length <= 1, `one project, one state file: ${files}`);
  return files.length === 1 ? readFileSync(path.join(folder, files[0]), "utf8") : null;
}


test(`the app killed ${ROUNDS} times while a window is dragged leaves a layout that parses and restores`, { timeout: 900000 }, async () => {
  const xvfb = await startXvfb();
  const home = makeHome();
  const project = mkdtempSync(path.join(tmpdir(), "orvane-killed-"));
  const seed = Number(process.env.KILL_TEST_SEED ?? Date.now() % 100000);
  let random = seed;
  const next = () => ((random = (random * 1103515245 + 12345) % 2147483648) / 2147483648);
  let savesDuringDrags = 0;
  try {
    for (let round = 0; round <= ROUNDS; round++) {
      const app = await launchApp({ xvfb, home });
      try {
        // A round takes seconds; one that never ends fails here, naming its round.
        await within((async () => {
          await app.waitForOutput("[FRONTEND] App mounted");
          let previous;
          if (round === 0) {
            await openProject(app.driver, project);
            previous = JSON.parse(await waitFor(() => stateText(home), 10000, "the first save"));
          } else {
            // The next start offers the project, and opening it restores the layout on disk.
            previous = JSON.parse(stateText(home));
            const item = await waitFor(async () => {
              const found = await app.driver.findElements(By.css(".project-item .project-path"));
              return found.length === 1 && (await found[0].getText()) === project ? found[0] : null;
            }, 10000, `round ${round}: the project in the picker`);
            await item.click();
          }
          const [win] = await waitFor(async () => {
            const wins = await terminalWindows(app.driver);
            return wins.length === 1 ? wins : null;
          }, 10000, `round ${round}: the terminal window`);
          const start = await windowBox(app.driver, win);
          assert.deepEqual([start.x, start.y], [previous.windows[0].x, previous.windows[0].y], `round ${round}: restored where saved`);
          if (round === ROUNDS) return;

          // Drag toward the middle of the canvas in steps; each pause lets a save happen.
          const dx = start.x > 400 ? -11 : 11;
          const dy = start.y > 300 ? -5 : 5;
          const appPid = app.appPid();
          const killAfter = 100 + next() * (STEPS * STEP_PAUSE_MS - 200);
          assert.ok(appPid, `round ${round}: the app's process`);
          const killer = setTimeout(() => process.kill(appPid, "SIGKILL"), killAfter);
          const header = await win.findElement(By.css(".terminal-header"));
          let drag = app.driver.actions().move({ origin: header }).press();
          for (let step = 0; step < STEPS; step++) drag = drag.move({ origin: "pointer", x: dx, y: dy }).pause(STEP_PAUSE_MS);
          // The server may never answer a drag whose browser it lost; the app's end is what counts.
          await within(drag.release().perform(), STEPS * STEP_PAUSE_MS + 15000, "the drag").catch(() => {});
          await waitFor(() => !processExists(appPid), 10000, `round ${round}: the app to be killed`);
          clearTimeout(killer);

          const text = stateText(home);
          let saved;
          assert.doesNotThrow(() => (saved = JSON.parse(text)), `round ${round} (seed ${seed}): the state file does not parse: ${text}`);
          assert.equal(saved.projectPath, project);
          assert.ok(saved.lastUsed >= previous.lastUsed, `round ${round}: an older layout came back`);
          const { x, y } = saved.windows[0];
          const steps = (x - start.x) / dx;
          assert.ok(
            Number.isInteger(steps) && steps >= 0 && steps <= STEPS && y === start.y + steps * dy,
            `round ${round} (seed ${seed}): saved at (${x}, ${y}), not on the drag from (${start.x}, ${start.y})`,
          );
          if (steps > 0) savesDuringDrags++;
        })(), ROUND_LIMIT_MS, `round ${round} (seed ${seed})`);
      } finally {
        await app.close({ keepHome: true, keepXvfb: true });
      }
    }
    // Otherwise every kill came before any save and the rounds proved little.
    assert.ok(savesDuringDrags >= ROUNDS / 4, `only ${savesDuringDrags} of ${ROUNDS} rounds saved during the drag`);
  } finally {
    xvfb.process.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
    rmSync(project, { recursive: true, force: true });
  }
});
