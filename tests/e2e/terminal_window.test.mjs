import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "./harness.mjs";
import { By, Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen, windowBox, windowTitle } from "./page.mjs";

let app;
let project;
let win;

before(async () => {
  project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  // The flood test counts the per-chunk log lines, which only verbose logging writes.
  app = await launchApp({ env: { ORVANE_LOG: "debug" } });
  await app.waitForOutput("[FRONTEND] App mounted");
  await openProject(app.driver, project);
  [win] = await waitFor(async () => {
    const wins = await terminalWindows(app.driver);
    return wins.length === 1 ? wins : null;
  }, 10000, "the first terminal window");
});

after(async () => {
  await app?.close();
  rmSync(project, { recursive: true, force: true });
});

test("the terminal shows the shell's prompt and runs what is typed", async () => {
  await waitForScreen(app.driver, win, PROMPT, "the prompt");
  await typeInto(app.driver, win, "echo hel", "lo", Key.ENTER);
  await waitForScreen(app.driver, win, /^hello\s*$/m, "the echoed output");
});

test("the strip below the emulator's last row shows the theme's background", async () => {
  // The visible colour: the first element up from the point that paints a background.
  const measure = () =>
    app.driver.executeScript(
      `const root = arguments[0].querySelector(".terminal-body").shadowRoot;
       const xterm = root.querySelector(".xterm").getBoundingClientRect();
       const screen = root.querySelector(".xterm-screen").getBoundingClientRect();
       let element = root.elementFromPoint((xterm.left + xterm.right) / 2, (screen.bottom + xterm.bottom) / 2);
       while (element && getComputedStyle(element).backgroundColor === "rgba(0, 0, 0, 0)") element = element.parentElement;
       const rows = root.querySelector(".xterm-rows").children.length;
       return { height: xterm.bottom - screen.bottom, colour: element && getComputedStyle(element).backgroundColor, row: screen.height / rows };`,
      win,
    );
  let strip = await measure();
  if (strip.height < 1) {
    // The body happens to hold whole rows: half a row more leaves a strip.
    const handle = await app.driver.findElement(By.css(".terminal-resize:not(.left)"));
    await app.driver.actions().move({ origin: handle }).press().move({ origin: handle, x: 0, y: Math.round(strip.row / 2) }).release().perform();
    strip = await waitFor(async () => {
      const next = await measure();
      return next.height >= 1 ? next : null;
    }, 5000, "a strip below the last row");
  }
  assert.equal(strip.colour, "rgb(10, 11, 16)");
});

test("resizing the window changes the terminal size the shell sees", async () => {
  await typeInto(app.driver, win, "clear; stty size", Key.ENTER);
  const first = await waitForScreen(app.driver, win, /^\d+ \d+\s*$/m, "stty output");
  const before = first.match(/^(\d+) (\d+)\s*$/m).slice(1).map(Number);
  const handle = await app.driver.findElement(By.css(".terminal-resize:not(.left)"));
  await app.driver.actions().move({ origin: handle }).press().move({ origin: handle, x: 200, y: 120 }).release().perform();
  await typeInto(app.driver, win, "clear; stty size", Key.ENTER);
  const after = await waitFor(async () => {
    const text = await waitForScreen(app.driver, win, /^\d+ \d+\s*$/m, "stty output");
    const size = text.match(/^(\d+) (\d+)\s*$/m).slice(1).map(Number);
    return size[0] > before[0] && size[1] > before[1] ? size : null;
  }, 10000, "a larger terminal size");
  assert.ok(after[0] > before[0] && after[1] > before[1], `${before} -> ${after}`);
});

test("a flood of output reaches the active window's emulator whole", async () => {
  // Several times what a window may hold between frames; every character received for the
  // window must be written to its emulator, none dropped.
  await typeInto(app.driver, win, "clear; seq 1 400000; echo FLOOD-$((6*7))-DONE", Key.ENTER);
  await waitForScreen(app.driver, win, /FLOOD-42-DONE/, "the end of the flood", 60000);
  await waitFor(async () => {
    const output = app.output();
    const sum = (pattern) => [...output.matchAll(pattern)].reduce((total, match) => total + Number(match[1]), 0);
    const received = sum(/IPC_RECV \S+ len=(\d+)/g);
    const written = sum(/FLUSH \S+ wrote (\d+) chars/g);
    return received > 2_000_000 && received === written ? true : null;
  }, 10000, "every received character written");
});

test("dragging the header moves the window", async () => {
  const start = await windowBox(app.driver, win);
  const header = await win.findElement(By.css(".terminal-header"));
  await app.driver.actions().move({ origin: header }).press().move({ origin: header, x: 150, y: 90 }).release().perform();
  const moved = await windowBox(app.driver, win);
  assert.ok(Math.abs(moved.x - start.x - 150) < 2 && Math.abs(moved.y - start.y - 90) < 2, JSON.stringify({ start, moved }));
});

test("a double-click on the title renames through the prompt", async () => {
  const title = await win.findElement(By.css(".terminal-title"));
  await app.driver.actions().doubleClick(title).perform();
  const prompt = await waitFor(() => app.driver.switchTo().alert(), 5000, "the rename prompt");
  assert.equal(await prompt.getText(), "Rename session");
  await prompt.sendKeys("  builds  ");
  await prompt.accept();
  await waitFor(async () => (await windowTitle(app.driver, win)) === "builds", 5000, "the new title");
  assert.equal((await terminalWindows(app.driver)).length, 1, "a double-click on the title must not open a terminal");
});

test("clicking the active window's sessions-list row gives its terminal the keyboard", async () => {
  const row = await app.driver.findElement(By.css(".session-row.active"));
  await row.click();
  // Typed to whatever has the keyboard, not to a chosen element.
  await app.driver.actions().sendKeys("echo ROW-$((40+2))", Key.ENTER).perform();
  await waitForScreen(app.driver, win, /^ROW-42\s*$/m, "the typed command's output");
});

test("the close button removes the window", async () => {
  await (await win.findElement(By.css(".close-btn"))).click();
  await waitFor(async () => (await terminalWindows(app.driver)).length === 0, 5000, "the window to go");
});
