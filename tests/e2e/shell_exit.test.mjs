// A terminal whose shell has ended says so, and Enter gives it a new one, in the real app.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "./harness.mjs";
import { By, Key, PROMPT, openProject, screenText, terminalCount, typeInto, waitFor, waitForScreen } from "./page.mjs";

let app;
let project;

before(async () => {
  project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  app = await launchApp();
  await openProject(app.driver, project);
});

after(async () => {
  await app?.close();
  rmSync(project, { recursive: true, force: true });
});

/** Waits for the line that tells the exit, which a narrow terminal wraps over two rows. */
async function waitForExitLine(win, code) {
  const line = `[process exited with code ${code} — press Enter to start a new shell]`;
  await waitFor(async () => (await screenText(app.driver, win)).replace(/\n/g, "").includes(line), 10000, `the line ${line}`);
}

/** The ended marks of the window's header and of its sessions row. */
function endedMarks(win) {
  return app.driver.executeScript(
    `const mark = arguments[0].querySelector(".terminal-ended");
     return { header: mark ? mark.textContent + " / " + mark.title : null,
              row: document.querySelector(".session-row").classList.contains("ended") };`,
    win,
  );
}

test("a shell that exits leaves a line saying so and ended marks; Enter starts a new shell in the project folder; closing still works", async () => {
  const [win] = await terminalCount(app.driver, 1);
  await waitForScreen(app.driver, win, PROMPT, "the prompt");
  assert.deepEqual(await endedMarks(win), { header: null, row: false });

  await typeInto(app.driver, win, "cd /; exit 3", Key.ENTER);
  await waitForExitLine(win, 3);
  await waitFor(async () => (await endedMarks(win)).row, 5000, "the sessions row marked ended");
  assert.deepEqual(await endedMarks(win), { header: "ended / The shell exited with code 3", row: true });

  // Keys other than Enter go nowhere; Enter starts a shell in the same window.
  await typeInto(app.driver, win, "ignored");
  await typeInto(app.driver, win, Key.ENTER);
  await waitFor(async () => (await endedMarks(win)).header === null, 10000, "the ended mark to go");
  assert.equal((await app.driver.findElements(By.css(".terminal-window"))).length, 1, "still one window");
  await typeInto(app.driver, win, "echo AT-$(pwd)-$((40+2))", Key.ENTER);
  const screen = await waitForScreen(app.driver, win, new RegExp(`^AT-${project}-42\\s*$`, "m"), "the new shell, in the project folder");
  assert.match(screen, /exited with code 3/, "the old output is kept above the new shell");
  assert.doesNotMatch(screen, /ignored/);
  assert.deepEqual(await endedMarks(win), { header: null, row: false });

  await typeInto(app.driver, win, "exit", Key.ENTER);
  await waitForExitLine(win, 0);
  await (await win.findElement(By.css(".close-btn"))).click();
  await terminalCount(app.driver, 0);
  assert.equal((await app.driver.findElements(By.css(".session-row"))).length, 0);
});
