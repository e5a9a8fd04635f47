// A command that waits on another program's lock runs beside the window, not in its way:
// while an agent lookup waits out the database's busy timeout, typing still echoes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome } from "./harness.mjs";
import { Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "./page.mjs";

let app;
let project;
let locker;

/** Holds an exclusive lock on a rollback-journal database until killed; resolves once it holds it. */
function lockDatabase(file) {
  const child = spawn("sqlite3", [file], { stdio: ["pipe", "pipe", "inherit"] });
  child.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
  return new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk.toString();
      if (out.includes("held")) resolve(child);
    });
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`sqlite3 exited with ${code}`)));
  });
}

before(async () => {
  project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  const home = makeHome();
  mkdirSync(path.join(home, ".codex"));
  const database = path.join(home, ".codex", "state_5.sqlite");
  execFileSync("sqlite3", [database, "CREATE TABLE threads (id TEXT, cwd TEXT, created_at INTEGER);"]);
  locker = await lockDatabase(database);
  app = await launchApp({ home });
  await app.waitForOutput("[FRONTEND] App mounted");
  await openProject(app.driver, project);
});

after(async () => {
  locker?.kill("SIGKILL");
  await app?.close();
  rmSync(project, { recursive: true, force: true });
});

test("typing echoes while a lookup waits for a locked database", async () => {
  const [win] = await waitFor(async () => {
    const wins = await terminalWindows(app.driver);
    return wins.length === 1 ? wins : null;
  }, 10000, "the first terminal window");
  await waitForScreen(app.driver, win, PROMPT, "the prompt");

  await app.driver.executeScript(`
    window.__lookup = { startedAt: performance.now() };
    window.orvaneBridge
      .command({ cmd: "get_codex_threads_after", args: { cwd: "", minTsMs: 0 } })
      .then((ok) => (window.__lookup.ok = ok), (err) => (window.__lookup.err = String(err)))
      .finally(() => (window.__lookup.ms = performance.now() - window.__lookup.startedAt));`);

  await typeInto(app.driver, win, "echo typed-while-waiting", Key.ENTER);
  await waitForScreen(app.driver, win, /^typed-while-waiting\s*$/m, "the echo", 4000);
  const pending = await app.driver.executeScript("return window.__lookup.ms === undefined;");
  assert.ok(pending, "the echo came only after the lookup was answered: the window waited with it");

  const lookup = await waitFor(() => app.driver.executeScript("return window.__lookup.ms === undefined ? null : window.__lookup;"),
    15000, "the lookup's reply");
  assert.equal(lookup.ok, undefined);
  assert.match(lookup.err, /database is locked/);
  assert.ok(lookup.ms >= 4500, `answered after ${lookup.ms} ms, before the busy timeout ran out`);
});

test("a reply that falls due while the page is blocked in a prompt waits for the page and arrives", async () => {
  const pid = app.appPid();
  // Twelve lookups on the locked database hold the four worker threads for about 15 s; the
  // listing queued behind them falls due while the page sits in a modal prompt.
  await app.driver.executeScript(`
    window.__listing = null;
    const bridge = window.orvaneBridge;
    for (let i = 0; i < 12; i++) bridge.command({ cmd: "get_codex_threads_after", args: { cwd: "", minTsMs: 0 } }).catch(() => {});
    bridge.command({ cmd: "list_dir", args: { path: arguments[0] } })
      .then((text) => (window.__listing = JSON.parse(text)), (err) => (window.__listing = { err: String(err) }));
    setTimeout(() => { window.__answer = prompt("held open by the test"); }, 0);`, project);
  await new Promise((r) => setTimeout(r, 17000));
  assert.ok(app.output().includes("the page is silent: replies wait until it speaks again"), app.output().slice(-2000));
  await app.driver.switchTo().alert().accept();
  const listing = await waitFor(() => app.driver.executeScript("return window.__listing;"), 10000, "the listing");
  assert.ok(Array.isArray(listing), JSON.stringify(listing));
  assert.equal(app.appPid(), pid, "the app is the same process");
  assert.deepEqual(await app.invoke("default_root"), { ok: app.home });
});
