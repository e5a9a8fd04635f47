// The app's command line: `orvane FOLDER` opens a project at start as the picker would, a
// missing folder leaves the picker up with its error, and the informational options answer
// without a display.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { appBinary, launchApp, makeHome, repoRoot, startXvfb } from "./harness.mjs";
import { By, Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen, windowBox } from "./page.mjs";

const pageVersion = JSON.parse(readFileSync(path.join(repoRoot, "ui/package.json"), "utf8")).version;

test("help, version and an unknown option answer without opening a display", () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const cases = [
    { args: ["--help"], status: 0, stdout: /^Usage: orvane \[FOLDER\]\n[\s\S]*--version/, stderr: /^$/ },
    { args: ["-h", "/no/such/folder"], status: 0, stdout: /^Usage: orvane \[FOLDER\]\n/, stderr: /^$/ },
    { args: ["--version"], status: 0, stdout: new RegExp(`^orvane ${pageVersion.replaceAll(".", "\\.")}\\n$`), stderr: /^$/ },
    { args: ["--bogus"], status: 2, stdout: /^$/, stderr: /^orvane: unknown option: --bogus\nUsage: orvane \[FOLDER\]\n/ },
    { args: ["proj", "-x"], status: 2, stdout: /^$/, stderr: /^orvane: unknown option: -x\n/ },
  ];
  for (const c of cases) {
    const run = spawnSync(appBinary, c.args, { env, encoding: "utf8", timeout: 10000 });
    const what = `orvane ${c.args.join(" ")}`;
    assert.equal(run.status, c.status, `${what}: status (stderr: ${run.stderr})`);
    assert.match(run.stdout, c.stdout, `${what}: stdout`);
    assert.match(run.stderr, c.stderr, `${what}: stderr`);
  }
});

/** The saved layout of `project`, as the core holds it: null until one is saved. */
async function savedWindows(app, project) {
  const { ok } = await app.invoke("load_canvas_state", { projectPath: project });
  return typeof ok === "string" ? JSON.parse(ok).windows : null;
}

test("a folder given relative to the working directory opens at start with its saved layout", async () => {
  const xvfb = await startXvfb();
  const home = makeHome();
  const root = mkdtempSync(path.join(tmpdir(), "orvane-cli-"));
  const project = path.join(root, "alpha");
  mkdirSync(project);
  try {
    let app = await launchApp({ xvfb, home });
    let boxes;
    try {
      await openProject(app.driver, project);
      await waitFor(async () => (await terminalWindows(app.driver)).length === 1, 10000, "the first terminal");
      await (await app.driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"))).click();
      const wins = await waitFor(async () => {
        const found = await terminalWindows(app.driver);
        return found.length === 2 ? found : null;
      }, 10000, "two terminals");
      boxes = await Promise.all(wins.map((win) => windowBox(app.driver, win)));
      await waitFor(async () => (await savedWindows(app, project))?.length === 2, 10000, "the layout to be saved");
    } finally {
      await app.close({ keepHome: true, keepXvfb: true });
    }

    // Completion leaves a trailing slash; the project is still the same folder.
    app = await launchApp({ xvfb, home, cwd: root, args: ["alpha/"] });
    try {
      const wins = await waitFor(async () => {
        const found = await terminalWindows(app.driver);
        return found.length === 2 ? found : null;
      }, 15000, "the saved terminals");
      assert.equal((await app.driver.findElements(By.css(".project-picker"))).length, 0, "the picker is gone");
      assert.deepEqual(await Promise.all(wins.map((win) => windowBox(app.driver, win))), boxes);
      const field = await app.driver.findElement(By.css(".sidebar-input"));
      assert.equal(await field.getAttribute("value"), project);
      await waitForScreen(app.driver, wins[0], PROMPT, "a prompt");
      await typeInto(app.driver, wins[0], "pwd", Key.ENTER);
      await waitForScreen(app.driver, wins[0], new RegExp(`^${project}\\s*$`, "m"), "the shell in the project folder");
    } finally {
      await app.close({ keepXvfb: true });
    }
  } finally {
    xvfb.process.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
    rmSync(root, { recursive: true, force: true });
  }
});

test("a missing folder leaves the picker up with its error, and standard error says why", async () => {
  const root = mkdtempSync(path.join(tmpdir(), "orvane-cli-"));
  const missing = path.join(root, "gone");
  const app = await launchApp({ cwd: root, args: ["gone"] });
  try {
    const error = await waitFor(() => app.driver.findElement(By.css(".project-picker .project-error")), 10000, "the error");
    assert.equal(await error.getText(), "Folder not found");
    assert.equal(await (await app.driver.findElement(By.css(".project-input"))).getAttribute("value"), missing);
    await app.waitForOutput(`orvane: cannot open folder ${missing}: No such file or directory (os error 2)`);
    assert.equal((await terminalWindows(app.driver)).length, 0);
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});
