import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, processExists } from "./harness.mjs";
import { By, Key, openProject, terminalWindows, typeInto, waitFor, waitForScreen, windowBox } from "./page.mjs";

/** The one saved layout in the home's state folder, parsed; null while there is none. */
function savedLayout(home) {
  const folder = path.join(home, ".pinloom", "state");
  const files = readdirSync(folder).filter((name) => name.endsWith(".json"));
  return files.length === 1 ? JSON.parse(readFileSync(path.join(folder, files[0]), "utf8")) : null;
}

async function windowsOnCanvas(driver, n) {
  return waitFor(async () => {
    const wins = await terminalWindows(driver);
    return wins.length === n ? wins : null;
  }, 15000, `${n} terminal windows`);
}

test("a killed web process brings back the project picker, ends the page's shells, and the project restores", async () => {
  const project = mkdtempSync(path.join(tmpdir(), "orvane-recovery-"));
  const app = await launchApp({ attached: true });
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    await openProject(app.driver, project);
    await windowsOnCanvas(app.driver, 1);
    await (await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"))).click();
    const wins = await windowsOnCanvas(app.driver, 2);
    const header = await wins[1].findElement(By.css(".terminal-header"));
    await app.driver.actions().move({ origin: header }).press().move({ origin: header, x: 240, y: 60 }).release().perform();
    const moved = await windowBox(app.driver, wins[1]);
    const shells = await waitFor(() => {
      const found = app.childrenNamed("bash");
      return found.length === 2 ? found : null;
    }, 10000, "the two shells");
    const saved = await waitFor(() => {
      const layout = savedLayout(app.home);
      const second = layout?.windows?.[1];
      return second && second.x === moved.x && second.y === moved.y ? layout : null;
    }, 10000, "the moved layout on disk");

    const appPid = app.appPid();
    const [webProcess] = app.childrenNamed("WebKitWebProcess");
    assert.ok(webProcess, "the app has a web process");
    process.kill(webProcess, "SIGKILL");

    await app.waitForOutput("web process terminated (crashed)", 10000);
    // The driver's session ends with the page it drove; a new one drives the same app.
    await app.reconnect();
    await waitFor(() => app.driver.findElement(By.css(".project-input")), 20000, "the project picker after the reload");
    await waitFor(() => shells.every((pid) => !processExists(pid)), 5000, "the lost page's shells to end");
    assert.equal(app.appPid(), appPid, "the app itself kept running");
    assert.notEqual(app.childrenNamed("WebKitWebProcess")[0], webProcess);
    assert.deepEqual(savedLayout(app.home), saved, "the reload left the saved layout as it was");

    const item = await waitFor(async () => {
      const found = await app.driver.findElements(By.css(".project-item"));
      return found.length === 1 ? found[0] : null;
    }, 10000, "the saved project in the picker");
    await item.click();
    const restored = await windowsOnCanvas(app.driver, 2);
    assert.deepEqual(await windowBox(app.driver, restored[1]), moved);
    for (const [i, win] of restored.entries()) {
      await typeInto(app.driver, win, `echo alive-${i}`, Key.ENTER);
      await waitForScreen(app.driver, win, new RegExp(`^alive-${i}\\s*$`, "m"), `a live shell in window ${i}`);
    }
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
});
