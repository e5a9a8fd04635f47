// Which window takes the keys after a project is reopened, in the real app.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, startXvfb } from "./harness.mjs";
import {
  By,
  Key,
  PROMPT,
  canvasScene,
  inside,
  openProject,
  overlap,
  screenText,
  terminalCount,
  waitFor,
  waitForScreen,
} from "./page.mjs";

const settle = () => new Promise((r) => setTimeout(r, 1200)); // past the 500 ms autosave

/** New-output dots anywhere: in window headers and in the sessions list. */
const dots = (driver) => driver.findElements(By.css(".attention-dot"));

/** Drags the empty canvas by (−800, −600), from its lower right part. */
async function panAway(driver) {
  const canvas = await driver.findElement(By.css(".canvas"));
  await driver.actions().move({ origin: canvas, x: 650, y: 330 }).press().move({ origin: canvas, x: -150, y: -270 }).release().perform();
}

test("after a restore the saved active window is marked, in view and takes the keys, no window shows a new-output dot, and without a saved one no terminal takes keys", async () => {
  const xvfb = await startXvfb();
  const home = makeHome();
  const project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  try {
    // First run: three terminals, the second one active, then every window panned out of view.
    let app = await launchApp({ xvfb, home });
    try {
      await openProject(app.driver, project);
      const plus = await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"));
      // Each new terminal shows its prompt before the next one opens: a window that is no longer
      // the active one holds what arrives until it is active again.
      await waitForScreen(app.driver, (await terminalCount(app.driver, 1))[0], PROMPT, "the first prompt");
      await plus.click();
      await waitForScreen(app.driver, (await terminalCount(app.driver, 2))[1], PROMPT, "the second prompt");
      await plus.click();
      const wins = await terminalCount(app.driver, 3);
      await waitForScreen(app.driver, wins[2], PROMPT, "the third prompt");
      await (await app.driver.findElements(By.css(".session-row")))[1].click();
      await waitFor(async () => (await canvasScene(app.driver)).windows[1].active, 5000, "the second window active");
      await panAway(app.driver);
      await waitFor(async () => {
        const s = await canvasScene(app.driver);
        return s.windows.every((w) => !overlap(w, s.area));
      }, 5000, "every window out of view");
      await settle();
    } finally {
      await app.close({ keepHome: true, keepXvfb: true });
    }

    // Second run: the second window is active, in view, and typing reaches it.
    app = await launchApp({ xvfb, home });
    try {
      await openProject(app.driver, project);
      const wins = await terminalCount(app.driver, 3);
      for (const win of wins) await waitForScreen(app.driver, win, PROMPT, "a restored prompt");
      const restored = await canvasScene(app.driver);
      assert.deepEqual(restored.windows.map((w) => w.active), [false, true, false]);
      assert.ok(inside(restored.windows[1], restored.area), JSON.stringify(restored));
      assert.deepEqual(await dots(app.driver), [], "a restored shell's start-up output is no new output");
      await app.driver.actions().sendKeys("echo TYPED-$((40+2))", Key.ENTER).perform();
      await waitForScreen(app.driver, wins[1], /^TYPED-42\s*$/m, "typing to reach the active window");
      for (const i of [0, 2]) assert.doesNotMatch(await screenText(app.driver, wins[i]), /TYPED/);
      // Closing the active window leaves none active, and that is what is saved.
      await (await wins[1].findElement(By.css(".close-btn"))).click();
      await terminalCount(app.driver, 2);
      await settle();
    } finally {
      await app.close({ keepHome: true, keepXvfb: true });
    }

    // Third run: no window is active and typed keys reach no terminal until one is picked.
    app = await launchApp({ xvfb, home });
    try {
      await openProject(app.driver, project);
      const wins = await terminalCount(app.driver, 2);
      for (const win of wins) await waitForScreen(app.driver, win, PROMPT, "a restored prompt");
      assert.deepEqual((await canvasScene(app.driver)).windows.map((w) => w.active), [false, false]);
      await app.driver.actions().sendKeys("echo NOBODY-$((40+2))", Key.ENTER).perform();
      await (await app.driver.findElements(By.css(".session-row")))[0].click();
      await waitFor(async () => (await canvasScene(app.driver)).windows[0].active, 5000, "the first window picked");
      await app.driver.actions().sendKeys("echo PICKED-$((40+2))", Key.ENTER).perform();
      await waitForScreen(app.driver, wins[0], /^PICKED-42\s*$/m, "typing to reach the picked window");
      for (const win of wins) assert.doesNotMatch(await screenText(app.driver, win), /NOBODY/);
    } finally {
      await app.close({ keepXvfb: true });
    }
  } finally {
    xvfb.process.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
    rmSync(project, { recursive: true, force: true });
  }
});
