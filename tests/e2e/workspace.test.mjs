import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, startXvfb } from "./harness.mjs";
import { By, Key, openProject, terminalWindows, typeInto, waitFor, waitForScreen, windowBox, windowTitle, terminalCount } from "./page.mjs";

const settle = () => new Promise((r) => setTimeout(r, 1200)); // past the 500 ms autosave

async function layout(driver) {
  const wins = await terminalWindows(driver);
  const out = [];
  for (const win of wins) {
    out.push({ ...(await windowBox(driver, win)), name: await windowTitle(driver, win) });
  }
  return out;
}

const layerTransform = (driver) =>
  driver.executeScript(`return document.querySelector(".canvas-grid").style.transform`);

test("a project's layout comes back in a later run, and the picker lists projects newest first", async () => {
  const xvfb = await startXvfb();
  const home = makeHome();
  const root = mkdtempSync(path.join(tmpdir(), "orvane-projects-"));
  const alpha = path.join(root, "alpha");
  const beta = path.join(root, "beta");
  mkdirSync(alpha);
  mkdirSync(beta);
  try {
    // First run: a folder without a saved layout gets one terminal at (160, 160); then arrange.
    let app = await launchApp({ xvfb, home });
    let saved;
    try {
      await openProject(app.driver, alpha);
      const [first] = await terminalCount(app.driver, 1);
      assert.deepEqual(await windowBox(app.driver, first), { x: 160, y: 160, w: 520, h: 320 });
      await (await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"))).click();
      const [, second] = await terminalCount(app.driver, 2);
      const header = await second.findElement(By.css(".terminal-header"));
      await app.driver.actions().move({ origin: header }).press().move({ origin: header, x: 300, y: 40 }).release().perform();
      const handle = await second.findElement(By.css(".terminal-resize:not(.left)"));
      await app.driver.actions().move({ origin: handle }).press().move({ origin: handle, x: 60, y: 50 }).release().perform();
      const zoomIn = await app.driver.findElement(By.css(".zoom-float [title='Zoom in']"));
      await zoomIn.click();
      await settle();
      saved = { windows: await layout(app.driver), transform: await layerTransform(app.driver) };
      assert.match(saved.transform, /scale\(1\.1\)/);
    } finally {
      await app.close({ keepHome: true, keepXvfb: true });
    }

    // Second run: another project, so that both are saved.
    app = await launchApp({ xvfb, home });
    try {
      await openProject(app.driver, beta);
      await terminalCount(app.driver, 1);
      await settle();
    } finally {
      await app.close({ keepHome: true, keepXvfb: true });
    }

    // Third run: the picker lists both, newest first; choosing alpha restores it with live shells.
    app = await launchApp({ xvfb, home });
    try {
      const items = await waitFor(async () => {
        const found = await app.driver.findElements(By.css(".project-item .project-path"));
        return found.length === 2 ? found : null;
      }, 10000, "two saved projects");
      assert.deepEqual(await Promise.all(items.map((i) => i.getText())), [beta, alpha]);
      await items[1].click();
      const wins = await terminalCount(app.driver, 2);
      assert.deepEqual(await layout(app.driver), saved.windows);
      assert.equal(await layerTransform(app.driver), saved.transform);
      for (const [i, win] of wins.entries()) {
        await typeInto(app.driver, win, `echo alive-${i}`, Key.ENTER);
        await waitForScreen(app.driver, win, new RegExp(`^alive-${i}\\s*$`, "m"), `a live shell in window ${i}`);
      }
    } finally {
      await app.close({ keepXvfb: true });
    }
  } finally {
    xvfb.process.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
    rmSync(root, { recursive: true, force: true });
  }
});

test("the picker refuses a missing folder; the tree and the sessions list follow the workspace", async () => {
  const project = mkdtempSync(path.join(tmpdir(), "orvane-tree-"));
  mkdirSync(path.join(project, "src"));
  mkdirSync(path.join(project, "Lib"));
  writeFileSync(path.join(project, "src", "b.txt"), "b");
  writeFileSync(path.join(project, "src", "A.txt"), "a");
  mkdirSync(path.join(project, "src", "zeta"));
  const app = await launchApp();
  try {
    const input = await waitFor(() => app.driver.findElement(By.css(".project-input")), 10000, "the picker");
    await input.sendKeys(path.join(project, "does-not-exist"));
    await (await app.driver.findElement(By.xpath("//button[normalize-space()='Open']"))).click();
    const error = await waitFor(() => app.driver.findElement(By.css(".project-error")), 5000, "the error");
    assert.equal(await error.getText(), "Folder not found");
    await input.clear();
    await openProject(app.driver, project);
    await terminalCount(app.driver, 1);

    const rowNames = async () =>
      app.driver.executeScript(
        `return Array.from(document.querySelectorAll(".sidebar-tree .tree-row:not(.root-row) .tree-name")).map((e) => e.textContent)`,
      );
    await waitFor(async () => (await rowNames()).join(",") === "Lib,src", 5000, "the top-level rows");
    await (await app.driver.findElement(By.xpath("//span[contains(@class,'tree-name') and text()='src']"))).click();
    await waitFor(async () => (await rowNames()).join(",") === "Lib,src,zeta,A.txt,b.txt", 5000, "the folder's entries");

    const plus = await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"));
    await plus.click();
    await plus.click();
    const wins = await terminalCount(app.driver, 3);
    const sessionRows = () =>
      app.driver.executeScript(
        `return Array.from(document.querySelectorAll(".session-row")).map((r) => r.querySelector(".session-index").textContent + " " + r.querySelector(".session-name").textContent)`,
      );
    assert.deepEqual(await sessionRows(), ["1. term-1", "2. term-2", "3. term-3"]);
    await (await wins[1].findElement(By.css(".close-btn"))).click();
    await waitFor(async () => (await sessionRows()).join("|") === "1. term-1|2. term-3", 5000, "renumbered sessions");
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
});
