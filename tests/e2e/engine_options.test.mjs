// The options the window shell gives the web process's JavaScript engine reach that process, and
// no shell started from the app, in the real app.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "./harness.mjs";
import { Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "./page.mjs";

const OPTION = "JSC_useGenerationalGC";

const environmentOf = (pid) => readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");

test("the web process runs with every collection in full; the shell has no engine option", async () => {
  const project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  const app = await launchApp();
  try {
    await openProject(app.driver, project);
    const [win] = await waitFor(async () => {
      const wins = await terminalWindows(app.driver);
      return wins.length === 1 ? wins : null;
    }, 10000, "the terminal");
    await waitForScreen(app.driver, win, PROMPT, "the prompt");
    const [web] = app.childrenNamed("WebKitWebProcess");
    assert.ok(environmentOf(web).includes(`${OPTION}=false`), "the web process has the option");
    await typeInto(app.driver, win, `echo "option:\${${OPTION}-unset}:$(env | grep -c '^${OPTION}=')"`, Key.ENTER);
    await waitForScreen(app.driver, win, /option:unset:0/, "the shell without the option");
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
});
