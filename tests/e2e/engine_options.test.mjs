// The options the window shell gives the web process's JavaScript engine reach that process, and
// neither a shell started from the app nor the browser it opens a link in, in the real app.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { homeWithRecordingBrowser, launchApp, repoRoot } from "./harness.mjs";
import { By, Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "./page.mjs";

/** The options as the core lists them: `{"NAME", "value"}` entries. */
const OPTIONS = [...readFileSync(path.join(repoRoot, "core/base/web_engine_options.h"), "utf8").matchAll(/\{"(JSC_\w+)", "([^"]*)"\}/g)]
  .map(([, name, value]) => ({ name, value }));

const environmentOf = (pid) => readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");

test("the web process runs with the engine options; the shell and the browser have none of them", async () => {
  assert.ok(OPTIONS.length > 0, "the options were read from the core's list");
  const project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  const browser = homeWithRecordingBrowser(["x-scheme-handler/https", "x-scheme-handler/http"]);
  const app = await launchApp({ home: browser.home });
  try {
    await openProject(app.driver, project);
    const [win] = await waitFor(async () => {
      const wins = await terminalWindows(app.driver);
      return wins.length === 1 ? wins : null;
    }, 10000, "the terminal");
    await waitForScreen(app.driver, win, PROMPT, "the prompt");
    const [web] = app.childrenNamed("WebKitWebProcess");
    const environment = environmentOf(web);
    for (const { name, value } of OPTIONS) assert.ok(environment.includes(`${name}=${value}`), `the web process has ${name}=${value}`);
    const pattern = OPTIONS.map(({ name }) => name).join("|");
    await typeInto(app.driver, win, `echo "engine options: $(env | grep -cE '^(${pattern})=')-$((1+1))"`, Key.ENTER);
    await waitForScreen(app.driver, win, /engine options: 0-2/, "the shell without the options");
    // A link the page opens in a new window goes to the system browser.
    await app.driver.executeScript(
      `const link = Object.assign(document.createElement("a"), { href: "https://example.test/engine", target: "_blank", id: "engine-link", textContent: "link" });
       Object.assign(link.style, { position: "fixed", left: "600px", top: "300px", zIndex: 100000 });
       document.body.appendChild(link);`,
    );
    await app.driver.findElement(By.id("engine-link")).click();
    await waitFor(() => browser.opened().length > 0, 10000, "the link to reach the browser");
    assert.deepEqual(browser.opened(), ["https://example.test/engine"]);
    const started = browser.environment();
    assert.ok(started.some((line) => line.startsWith("HOME=")), "the browser's environment was recorded");
    for (const { name } of OPTIONS) assert.ok(!started.some((line) => line.startsWith(`${name}=`)), `the browser has no ${name}`);
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
});
