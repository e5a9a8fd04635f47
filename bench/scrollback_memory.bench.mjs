// What a terminal's scrollback costs the web process: resident memory with idle terminals, then
// with every terminal's scrollback full, at 1500 lines and at the default 10000 lines, set
// through the settings panel as a user would. Figures are per terminal.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, Key, launchApp } from "../tests/e2e/harness.mjs";
import { processNamed, rssMb, sleep } from "./processMemory.mjs";
import { PROMPT, openProject, terminalCount, terminalWindows, typeInto, waitFor, waitForScreen } from "../tests/e2e/page.mjs";

const TERMINALS = Number(process.env.ORVANE_BENCH_TERMINALS ?? 8);
const SETTLE_MS = 5000;

async function setScrollback(driver, lines) {
  await driver.findElement(By.css(".settings-menu > .btn")).click();
  const input = await driver.findElement(By.css(".settings-panel input"));
  await input.clear();
  await input.sendKeys(String(lines), Key.ENTER);
  await waitFor(async () => (await driver.findElements(By.css(".settings-panel"))).length === 0, 5000, "the panel to close");
}

/**
 * Prints more full-width lines than any scrollback here keeps, in every window, one window at a
 * time: a window that is no longer the active one holds what arrives (its newest 200000
 * characters) until it is active again, so its scrollback would not fill.
 */
async function fillAll(driver, windows, lines, mark) {
  for (const win of windows) {
    // A user picks the window first: keys go to the active window.
    await win.findElement(By.css(".terminal-title")).click();
    await sleep(300);
    await typeInto(driver, win, `clear; c=$(($(tput cols)-1)); seq -f "%0\${c}.0f" 1 ${lines}; echo ${mark}-$((1+1))`, Key.ENTER);
    await waitForScreen(driver, win, new RegExp(`${mark}-2`), mark, 600000);
  }
}

const project = mkdtempSync(path.join(tmpdir(), "orvane-bench-"));
const app = await launchApp();
try {
  const { driver } = app;
  await openProject(driver, project);
  await waitFor(async () => (await terminalWindows(driver)).length === 1, 10000, "the first terminal");
  const web = processNamed("WebKitWebProces");
  await sleep(SETTLE_MS);
  const base = rssMb(web);
  const newTerminal = await driver.findElement(By.css(".topbar .btn.primary"));
  // Each shows its prompt before the next opens, for the same reason.
  for (let n = 2; n <= TERMINALS + 1; n++) {
    await newTerminal.click();
    await waitForScreen(driver, (await terminalCount(driver, n))[n - 1], PROMPT, "a prompt");
  }
  const windows = await terminalWindows(driver);
  // Side by side, so that each can be picked.
  await driver.findElement(By.css(".topbar .btn[title='Tidy windows']")).click();
  await sleep(SETTLE_MS);
  const idle = rssMb(web);
  const cols = await driver.executeScript(
    `return Math.round(arguments[0].querySelector(".terminal-body").shadowRoot.querySelector(".xterm-rows > div").getBoundingClientRect().width / 7.8);`,
    windows[0],
  ).catch(() => "?");
  console.log(`web process: ${base.toFixed(0)} MB with one terminal; each further idle terminal ${((idle - base) / TERMINALS).toFixed(2)} MB (goal <= 1.5 MB)`);

  let before = idle;
  for (const lines of [1500, 10000]) {
    await setScrollback(driver, lines);
    await fillAll(driver, windows, lines + 2000, `FULL${lines}`);
    await sleep(SETTLE_MS);
    const now = rssMb(web);
    console.log(`scrollback ${lines} lines, all ${windows.length} full (about ${cols} columns): web ${now.toFixed(0)} MB, ${((now - idle) / windows.length).toFixed(2)} MB per terminal over idle (+${((now - before) / windows.length).toFixed(2)} MB over the previous step)`);
    before = now;
  }
} finally {
  await app.close();
  rmSync(project, { recursive: true, force: true });
}
