// Tidy, fit and reaching windows on the canvas, in the real app.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "./harness.mjs";
import {
  By,
  Key,
  PROMPT,
  canvasScene,
  inside,
  openProject,
  overlap,
  terminalWindows,
  typeInto,
  waitFor,
  waitForScene,
  waitForScreen,
} from "./page.mjs";

let app;
let project;


const ctrlShift = (key) =>
  app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(key).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();

/** Drags the empty canvas twice by (−800, −600): every window ends up far off the top-left. */
async function panWindowsAway() {
  let last = null;
  for (let i = 0; i < 2; i++) {
    // Two presses close in time and place are a double-click, which opens a terminal: the
    // presses are spaced in time, and in place too, since a busy machine may deliver them late.
    if (i > 0) await new Promise((r) => setTimeout(r, 700));
    const { windows } = await canvasScene(app.driver);
    const spot = [
      { x: 1100, y: 650 },
      { x: 1350, y: 780 },
      { x: 1150, y: 300 },
      { x: 1000, y: 820 },
      { x: 1300, y: 120 },
    ].find(
      (p) =>
        !windows.some((b) => p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom) &&
        (!last || Math.abs(p.x - last.x) + Math.abs(p.y - last.y) > 50),
    );
    assert.ok(spot, `no free spot on the canvas to drag from: ${JSON.stringify(windows)}`);
    last = spot;
    const canvas = await app.driver.findElement(By.css(".canvas"));
    await app.driver
      .actions()
      .move({ origin: canvas, x: spot.x - 700, y: spot.y - 450 })
      .press()
      .move({ origin: canvas, x: spot.x - 1500, y: spot.y - 1050 })
      .release()
      .perform();
  }
  await waitForScene(app.driver, (s) => s.windows.every((b) => !overlap(b, s.area)), "every window off screen");
}

before(async () => {
  project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  app = await launchApp();
  await openProject(app.driver, project);
  const plus = await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"));
  for (const count of [2, 3]) {
    await waitFor(async () => (await terminalWindows(app.driver)).length === count - 1, 10000, `${count - 1} windows`);
    await plus.click();
  }
  await waitFor(async () => (await terminalWindows(app.driver)).length === 3, 10000, "three windows");
});

after(async () => {
  await app?.close();
  rmSync(project, { recursive: true, force: true });
});

test("Tidy lays three cascaded windows out side by side, apart, none under the sidebar, all in view", async () => {
  const cascaded = await canvasScene(app.driver);
  // New windows cascade, each partly over the one before.
  assert.ok(
    cascaded.windows.some((a, i) => cascaded.windows.some((b, j) => i !== j && overlap(a, b))),
    `the cascade overlaps: ${JSON.stringify(cascaded.windows)}`,
  );
  await (await app.driver.findElement(By.css("button[title='Tidy windows']"))).click();
  const tidied = await waitForScene(app.driver,
    (s) =>
      s.windows.every((b) => inside(b, s.area)) &&
      s.windows.every((a, i) => s.windows.every((b, j) => i === j || !overlap(a, b))),
    "three tidied windows inside the visible area, not overlapping",
  );
  // Creation order reads left to right, top to bottom.
  const [a, b, c] = tidied.windows;
  assert.ok(a.top === b.top && a.right < b.left, JSON.stringify(tidied.windows));
  assert.ok(c.top > a.bottom || (c.top === a.top && c.left > b.right), JSON.stringify(tidied.windows));
  assert.ok(tidied.scale <= 1);
});

test("Fit, by its button and by Ctrl+Shift+0, brings windows panned away back into the visible area", async () => {
  const zoomIn = await app.driver.findElement(By.css(".zoom-float [title='Zoom in']"));
  for (let i = 0; i < 5; i++) await zoomIn.click();
  await panWindowsAway();
  await (await app.driver.findElement(By.css(".zoom-float [title='Fit all windows']"))).click();
  const fitted = await waitForScene(app.driver, (s) => s.windows.every((b) => inside(b, s.area)), "every window in view after Fit");
  assert.ok(fitted.scale <= 1 && fitted.scale >= 0.25, `scale ${fitted.scale}`);

  await panWindowsAway();
  await ctrlShift("0");
  await waitForScene(app.driver, (s) => s.windows.every((b) => inside(b, s.area)), "every window in view after Ctrl+Shift+0");
});

test("a window panned far off screen comes into view from its sessions row, zoom unchanged", async () => {
  await panWindowsAway();
  const before = await canvasScene(app.driver);
  const rows = await app.driver.findElements(By.css(".session-row"));
  await rows[0].click();
  await waitForScene(app.driver,
    (s) => inside(s.windows[0], s.area) && s.scale === before.scale,
    "the first window in view at the same zoom",
  );
  await waitFor(async () => (await rows[0].getAttribute("class")).includes("active"), 5000, "the row to be active");
});

test("Ctrl+Shift+] and Ctrl+Shift+[ step through the windows in creation order, each focused and in view", async () => {
  await panWindowsAway();
  const wins = await terminalWindows(app.driver);
  await (await app.driver.findElements(By.css(".session-row")))[0].click();
  await waitFor(async () => (await wins[0].getAttribute("class")).includes("active"), 5000, "the first window active");

  for (const [key, index] of [["]", 1], ["]", 2], ["]", 0], ["[", 2]]) {
    await ctrlShift(key);
    await waitFor(async () => (await wins[index].getAttribute("class")).includes("active"), 5000, `window ${index + 1} active`);
    await waitForScene(app.driver, (s) => inside(s.windows[index], s.area), `window ${index + 1} in view`);
  }
  // The keyboard went with it, and the keys themselves reached no shell.
  await app.driver.actions().sendKeys("echo STEP-$((40+2))", Key.ENTER).perform();
  await waitForScreen(app.driver, wins[2], /^STEP-42\s*$/m, "typing to reach the third window");
});

test("Ctrl+Shift+Enter opens a terminal at a free spot of the visible area, active and focused", async () => {
  await (await app.driver.findElement(By.css("button[title='Tidy windows']"))).click();
  await waitForScene(app.driver, (s) => s.windows.every((b) => inside(b, s.area)), "the tidied windows in view");
  await ctrlShift(Key.ENTER);
  const wins = await waitFor(async () => {
    const found = await terminalWindows(app.driver);
    return found.length === 4 ? found : null;
  }, 10000, "a fourth window");
  const scene = await waitForScene(app.driver, (s) => s.windows.length === 4 && inside(s.windows[3], s.area), "the new window in view");
  for (const other of scene.windows.slice(0, 3)) assert.ok(!overlap(scene.windows[3], other), JSON.stringify(scene.windows));
  assert.ok((await wins[3].getAttribute("class")).includes("active"));
  await waitForScreen(app.driver, wins[3], PROMPT, "the new shell's prompt");
  await app.driver.actions().sendKeys("echo NEW-$((40+2))", Key.ENTER).perform();
  await waitForScreen(app.driver, wins[3], /^NEW-42\s*$/m, "typing to reach the new window");
});
