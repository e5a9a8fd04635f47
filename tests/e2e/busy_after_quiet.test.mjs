// Terminals that start printing hard after the app sat quiet for a while. The web view swaps its
// script context after about ten seconds without page messages; replies made in the old one
// crashed the app within seconds of the output starting.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, repoRoot } from "./harness.mjs";
import { By, Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "./page.mjs";

const STREAMS = 16;
const QUIET_MS = 15000;
const BUSY_MS = 60000;
const stream = path.join(repoRoot, "tests/soak/stream.sh");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let app;
const project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));

after(async () => {
  await app?.close();
  rmSync(project, { recursive: true, force: true });
});

test("terminals printing hard after a quiet spell keep the app up and answering, and log no line per chunk", { timeout: 170000 }, async () => {
  app = await launchApp();
  const { driver } = app;
  await app.waitForOutput("[FRONTEND] App mounted");
  await openProject(driver, project);
  const [first] = await waitFor(async () => {
    const wins = await terminalWindows(driver);
    return wins.length === 1 ? wins : null;
  }, 10000, "the first window");
  await waitForScreen(driver, first, PROMPT, "its prompt", 20000);
  await (await first.findElement(By.css(".close-btn"))).click();
  await waitFor(async () => (await terminalWindows(driver)).length === 0, 10000, "no window");
  const pid = app.appPid();

  await sleep(QUIET_MS);
  const plus = await driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"));
  for (let n = 1; n <= STREAMS; n++) {
    await plus.click();
    await waitFor(async () => (await terminalWindows(driver)).length === n, 10000, `${n} windows`);
  }
  const wins = await terminalWindows(driver);
  const rows = await driver.findElements(By.css(".session-row"));
  // Sixteen rows overflow the sessions list: each is scrolled to before it is clicked, as a user would.
  const pick = async (row) => {
    await driver.executeScript(`arguments[0].scrollIntoView({ block: "nearest" });`, row);
    await row.click();
  };
  for (const [index, win] of wins.entries()) {
    await pick(rows[index]);
    await waitForScreen(driver, win, PROMPT, "a prompt", 20000);
    await typeInto(driver, win, `bash ${stream}`, Key.ENTER);
  }
  const end = Date.now() + BUSY_MS;
  while (Date.now() < end) {
    assert.equal(app.appPid(), pid, "the app died while its terminals printed");
    await sleep(500);
  }

  // Still answering: the active window's stream acknowledges a line typed into it.
  const last = wins.at(-1);
  await pick(rows[wins.length - 1]);
  await typeInto(driver, last, "still-here", Key.ENTER);
  await waitForScreen(driver, last, /^ACK still-here\s*$/m, "the answer to a typed line", 30000);
  assert.equal(app.appPid(), pid);
  // All that output wrote no per-chunk log line: those are for verbose logging only.
  assert.doesNotMatch(app.output(), /\[FRONTEND\] (IPC_RECV|FLUSH) /);
});
