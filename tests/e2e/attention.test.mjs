// Which agent needs you: the states on the header, the sessions list and the top-bar counter,
// and the desktop notifications they send, on a private session bus with a recording
// notification service. The fake agents (./attention_agents) act when the test writes to their
// pipe, so that they can speak up while the user looks at another window.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchApp } from "./harness.mjs";
import { startSessionBus } from "./notification_server.mjs";
import { By, Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen, windowTitle, terminalCount } from "./page.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const NO_SERVICE_LINE = "desktop notifications unavailable: no desktop notification service on the session bus";

/** A folder with the stand-in agent installed as `claude` and `codex`, to put first on PATH. */
function writeAgents() {
  const bin = mkdtempSync(path.join(tmpdir(), "orvane-attention-agents-"));
  for (const name of ["claude", "codex"]) {
    copyFileSync(path.join(here, "attention_agents", "agent.sh"), path.join(bin, name));
    chmodSync(path.join(bin, name), 0o755);
  }
  return bin;
}

/**
 * The app on a private bus, with the notification service unless `service` is false, and a
 * project open. Returns { app, service, bus, project, close() }.
 */
async function startApp({ service = true } = {}) {
  const bus = await startSessionBus();
  const server = service ? await bus.startServer() : null;
  const bin = writeAgents();
  const project = mkdtempSync(path.join(tmpdir(), "orvane-attention-"));
  let app;
  try {
    app = await launchApp({ env: { PATH: `${bin}:${process.env.PATH}`, DBUS_SESSION_BUS_ADDRESS: bus.address } });
    await openProject(app.driver, project);
  } catch (error) {
    await app?.close();
    bus.close();
    throw error;
  }
  const ctx = {
    app,
    service: server,
    /** Another program's window, once a test moved the focus there. */
    other: null,
    async close() {
      ctx.other?.kill("SIGTERM");
      await app.close();
      bus.close();
      for (const dir of [bin, project]) rmSync(dir, { recursive: true, force: true });
    },
  };
  return ctx;
}

/** Makes the index-th terminal active from the sessions list (windows may cover each other's headers). */
async function activate(driver, index) {
  await (await driver.findElements(By.css(".session-row")))[index].click();
  await waitFor(async () => (await view(driver)).windows[index].active, 5000, `window ${index} to be active`);
}

/**
 * Opens a second window and starts an agent in each window, `claude a` then `codex b`; waits
 * for each to finish loading. Returns the windows; the second is active.
 */
async function startTwoAgents(ctx) {
  const { driver } = ctx.app;
  const [first] = await terminalCount(driver, 1);
  await waitForScreen(driver, first, PROMPT, "the first prompt");
  await typeInto(driver, first, "claude a", Key.ENTER);
  await (await driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"))).click();
  const wins = await terminalCount(driver, 2);
  await activate(driver, 1);
  await waitForScreen(driver, wins[1], PROMPT, "the second prompt");
  await typeInto(driver, wins[1], "codex b", Key.ENTER);
  await waitFor(() => existsSync(quietFile(ctx, "a")) && existsSync(quietFile(ctx, "b")), 15000, "both agents loaded");
  return wins;
}

const agentDir = (ctx) => path.join(ctx.app.home, "agent-ctl");
const quietFile = (ctx, name) => path.join(agentDir(ctx), `${name}.quiet`);

/** Has agent `name` do each act, in order; resolves once it printed the last one's output. */
async function act(ctx, name, ...acts) {
  rmSync(quietFile(ctx, name), { force: true });
  // The agent holds its pipe open for reading and writing, so this open never blocks.
  writeFileSync(path.join(agentDir(ctx), name), acts.map((a) => `${a}\n`).join(""));
  await waitFor(() => existsSync(quietFile(ctx, name)), 15000, `agent ${name} to finish ${acts.join(", ")}`);
  return Date.now();
}

/**
 * What the page shows: per window (in creation order) its header badge's state and word, the
 * sessions row's badge, whether it is active and on screen; the counter's text; the focus.
 */
function view(driver) {
  return driver.executeScript(`
    const badge = (el) => {
      const b = el?.querySelector(".agent-badge");
      if (!b) return null;
      const icon = b.querySelector(".agent-badge-icon").textContent;
      return { cls: b.className.replace("agent-badge ", ""), word: b.textContent.slice(icon.length) };
    };
    const rows = Array.from(document.querySelectorAll(".session-row"));
    const canvas = document.querySelector(".canvas").getBoundingClientRect();
    const windows = Array.from(document.querySelectorAll(".terminal-window")).map((win, i) => {
      const r = win.getBoundingClientRect();
      const body = win.querySelector(".terminal-body");
      return {
        name: win.querySelector(".terminal-title").textContent,
        header: badge(win.querySelector(".terminal-heading")),
        row: badge(rows[i]),
        rowName: rows[i]?.querySelector(".session-name").textContent,
        active: win.classList.contains("active"),
        onScreen: r.right > canvas.left && r.left < canvas.right && r.bottom > canvas.top && r.top < canvas.bottom,
        // Keys go to the emulator's input inside the window's body.
        typing: document.activeElement === body && body.shadowRoot.activeElement?.classList.contains("xterm-helper-textarea"),
      };
    });
    const counter = document.querySelector(".needs-you-counter");
    return { windows, counter: counter ? counter.textContent : null, focused: document.hasFocus() };
  `);
}

/** The index-th window's state, as both its header and its sessions row must show it. */
async function stateOf(driver, index) {
  const win = (await view(driver)).windows[index];
  assert.equal(win.rowName, win.name, "the sessions list is in window order");
  const seen = [win.header, win.row].map((b) => (b ? `${b.word}|${b.cls}` : "none"));
  assert.equal(seen[0], seen[1], `window ${index}: header and sessions list agree`);
  return win.header?.word ?? null;
}

/** Waits until the index-th window shows `state` on its header and its sessions row. */
async function waitForState(driver, index, state, timeoutMs = 10000) {
  await waitFor(async () => (await stateOf(driver, index)) === state, timeoutMs, `window ${index} to show "${state}"`);
  const { header } = (await view(driver)).windows[index];
  assert.equal(header.cls, `agent-${state.replace(" ", "-")}`);
}

const xEnv = (app) => ({ ...process.env, DISPLAY: app.xvfb.display });

/** The shown X windows that `xdotool search` finds with `query`, once there is one. */
async function xWindows(app, query) {
  return waitFor(() => {
    try {
      return execFileSync("xdotool", ["search", "--onlyvisible", ...query], { env: xEnv(app), encoding: "utf8" }).trim().split("\n");
    } catch {
      return null; // none yet
    }
  }, 5000, `an X window (${query.join(" ")})`);
}

/**
 * Moves the X focus to another program's small window (an event viewer), as when the user
 * switches away, or back to the app's window.
 */
async function focusWindow(ctx, focused) {
  if (!focused && !ctx.other) ctx.other = spawn("xev", ["-geometry", "10x10+0+0"], { env: xEnv(ctx.app), stdio: "ignore" });
  const [id] = await xWindows(ctx.app, focused ? ["--pid", String(ctx.app.appPid())] : ["--name", "^Event Tester$"]);
  execFileSync("xdotool", ["windowfocus", id], { env: xEnv(ctx.app) });
}

async function setPageFocus(ctx, focused) {
  await focusWindow(ctx, focused);
  await waitFor(async () => (await view(ctx.app.driver)).focused === focused, 5000, `the page to be ${focused ? "" : "un"}focused`);
}

/** Pans the canvas the way a mouse wheel over its background does, far enough to leave every window off screen. */
async function panAway(driver) {
  await driver.executeScript(`
    const canvas = document.querySelector(".canvas");
    const box = canvas.getBoundingClientRect();
    canvas.dispatchEvent(new WheelEvent("wheel", { deltaX: 6000, deltaY: 0, clientX: box.left + 5, clientY: box.bottom - 5, bubbles: true, cancelable: true }));
  `);
  await waitFor(async () => (await view(driver)).windows.every((w) => !w.onScreen), 5000, "the windows to leave the screen");
}

test("agent states show on the header, the sessions list and the counter, and the windows in view send no notification", async () => {
  const ctx = await startApp();
  const { driver } = ctx.app;
  try {
    const [first] = await terminalCount(driver, 1);
    await waitForScreen(driver, first, PROMPT, "the first prompt");
    // A shell with no agent keeps its old marks: no badge.
    assert.equal(await stateOf(driver, 0), null);

    // Output after the user typed the agent's command is work; quiet in the window the user
    // looks at is a turn already seen.
    await typeInto(driver, first, "claude a", Key.ENTER);
    await waitForState(driver, 0, "working");
    await waitFor(() => existsSync(quietFile(ctx, "a")), 10000, "agent a loaded");
    await waitForState(driver, 0, "idle", 8000);

    await (await driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"))).click();
    const wins = await terminalCount(driver, 2);
    await activate(driver, 1);
    await waitForScreen(driver, wins[1], PROMPT, "the second prompt");
    await typeInto(driver, wins[1], "codex b", Key.ENTER);
    await waitForState(driver, 1, "working");
    assert.equal(await windowTitle(driver, wins[0]), (await view(driver)).windows[0].name);

    // A progress report (OSC 9;4) is work, then three seconds of quiet a finished turn.
    await act(ctx, "a", "progress 1;20");
    await waitForState(driver, 0, "working", 5000);
    const quietAt = await act(ctx, "a", "work 6", "progress 0");
    assert.equal(await stateOf(driver, 0), "working", "still working right after the last output");
    await waitForState(driver, 0, "done", 10000);
    const doneAfter = Date.now() - quietAt;
    assert.ok(doneAfter >= 2500, `done came ${doneAfter} ms after the last output, before three seconds of quiet`);
    assert.equal((await view(driver)).counter, null, "done is not waiting");

    // Each notification escape and the bell mean needs you; none shows as text.
    await act(ctx, "a", "osc9 Build finished - run the tests?");
    await waitForState(driver, 0, "needs you", 5000);
    assert.equal((await view(driver)).counter, "1 needs you");
    await act(ctx, "a", "progress 1;50");
    await waitForState(driver, 0, "working", 5000);
    assert.equal((await view(driver)).counter, null);
    await act(ctx, "a", "osc777 Permission|Run make install?");
    await waitForState(driver, 0, "needs you", 5000);
    await act(ctx, "a", "progress 1;60");
    await waitForState(driver, 0, "working", 5000);
    await act(ctx, "a", "osc99 Tests|3 failed");
    await waitForState(driver, 0, "needs you", 5000);
    await act(ctx, "b", "ask Allow edit of main.c? [y/n]");
    await waitForState(driver, 1, "needs you", 5000);
    assert.equal((await view(driver)).counter, "2 need you");
    await waitForScreen(driver, wins[1], /^Allow edit of main\.c\? \[y\/n\]\s*$/m, "the question on screen");

    // The counter brings each waiting window forward in turn, with keyboard focus.
    await (await driver.findElement(By.css(".needs-you-counter"))).click();
    await waitFor(async () => (await view(driver)).windows[0].active, 5000, "the counter to activate window 0");
    await waitFor(async () => (await view(driver)).windows[0].typing, 5000, "keyboard focus in window 0");
    // A background window's output shows once it is active.
    const screenA = await waitForScreen(driver, wins[0], /working on step 6/, "window 0's output");
    for (const text of ["Build finished", "Permission", "install", "Tests", "failed", "]9;", "]777", "]99"]) {
      assert.ok(!screenA.includes(text), `"${text}" must not show on the screen`);
    }
    await (await driver.findElement(By.css(".needs-you-counter"))).click();
    await waitFor(async () => (await view(driver)).windows[1].active, 5000, "the counter to go on to window 1");
    await waitFor(async () => (await view(driver)).windows[1].typing, 5000, "keyboard focus in window 1");
    assert.equal(await stateOf(driver, 0), "needs you", "looking at a waiting window does not answer it");

    // Every change happened in view of a focused app: nothing to notify. A window out of view
    // then does notify, which also shows the service was heard all along.
    assert.deepEqual(ctx.service.calls(), []);
    await panAway(driver);
    await act(ctx, "a", "progress 1;70");
    await waitForState(driver, 0, "working", 5000);
    await act(ctx, "a", "osc9 out of view");
    await ctx.service.waitFor((s) => s.notifies().length === 1, 5000, "the notification for the window out of view");
    assert.deepEqual(
      ctx.service.calls().map((c) => c.body),
      ["out of view"],
    );
  } finally {
    await ctx.close();
  }
});

test("a window not looked at sends one notification at a time, replaced in place; a click brings it into view with focus", async () => {
  const ctx = await startApp();
  const { driver } = ctx.app;
  const { service } = ctx;
  try {
    const wins = await startTwoAgents(ctx);
    const names = (await view(driver)).windows.map((w) => w.name);
    await waitForState(driver, 1, "idle", 8000);

    // The app loses the focus: even the active window's needs are told.
    await setPageFocus(ctx, false);
    await act(ctx, "a", "osc9 Build finished - run the tests?");
    const [first] = await service.waitFor((s) => s.notifies().length === 1 && s.notifies(), 5000, "the first notification");
    assert.equal(first.replaces_id, 0);
    assert.equal(first.app, "Orvane");
    assert.equal(first.summary, `Claude · ${names[0]}`);
    assert.equal(first.body, "Build finished - run the tests?");
    assert.ok(first.actions.includes("default"), "a click on the notification is reported");

    // Work does not notify; the next question replaces the first notification.
    await act(ctx, "a", "progress 1;10", "work 2", "osc777 Permission|Run make install? <b>&</b>");
    await waitForState(driver, 0, "needs you", 5000);
    const second = await service.waitFor((s) => s.notifies().length === 2 && s.notifies()[1], 5000, "the second notification");
    assert.equal(second.replaces_id, first.id);
    assert.equal(second.id, first.id);
    // The body is plain text: markup escaped.
    assert.equal(second.body, "Permission: Run make install? &lt;b&gt;&amp;&lt;/b&gt;");

    await act(ctx, "b", "osc99 Tests|3 failed");
    const third = await service.waitFor((s) => s.notifies().length === 3 && s.notifies()[2], 5000, "the other window's notification");
    assert.equal(third.replaces_id, 0, `another window's notification is its own: ${JSON.stringify(service.notifies())}`);
    assert.notEqual(third.id, first.id);
    assert.equal(third.summary, `Codex · ${names[1]}`);
    assert.equal(third.body, "Tests: 3 failed");

    // Focused again, a window pushed out of view is still not looked at: the bell notifies, with
    // the last line printed as its text, replacing the window's notification again.
    await setPageFocus(ctx, true);
    await activate(driver, 1);
    await panAway(driver);
    await act(ctx, "a", "progress 1;10", "work 1", "ask Overwrite config.json? [y/n]");
    const fourth = await service.waitFor((s) => s.notifies().length === 4 && s.notifies()[3], 5000, "the bell's notification");
    assert.equal(fourth.replaces_id, first.id);
    assert.equal(fourth.body, "Overwrite config.json? [y/n]");

    // The click raises the window into view, active, with the keyboard in its terminal.
    await setPageFocus(ctx, false);
    await service.click(first.id);
    await waitFor(async () => {
      const a = (await view(driver)).windows[0];
      return a.active && a.onScreen && a.typing;
    }, 5000, "the clicked window in view, active, with keyboard focus");
    await typeInto(driver, wins[0], "say typed after the click", Key.ENTER);
    await waitForScreen(driver, wins[0], /say typed after the click/, "the keys in the clicked window");

    // Turning to the other window closes its notification, which is no longer needed.
    await activate(driver, 1);
    await service.waitFor((s) => s.calls().some((c) => c.call === "CloseNotification" && c.id === third.id), 5000, "the close");
    assert.equal(service.notifies().length, 4, "no notification besides these");
  } finally {
    await ctx.close();
  }
});

test("with the Notify switch off no notification is sent, and the choice is kept", async () => {
  const ctx = await startApp();
  const { driver } = ctx.app;
  try {
    await startTwoAgents(ctx);
    const toggle = await driver.findElement(By.css(".notify-switch input"));
    assert.equal(await toggle.isSelected(), true, "on unless turned off");
    await toggle.click();
    await waitFor(async () => !(await toggle.isSelected()), 5000, "the switch off");
    await setPageFocus(ctx, false);
    await act(ctx, "a", "osc9 while switched off");
    await waitForState(driver, 0, "needs you", 5000);
    await act(ctx, "b", "ask also while switched off");
    await waitForState(driver, 1, "needs you", 5000);
    assert.equal((await view(driver)).counter, "2 need you");

    // Switched on, the next need is told, and it is the only one: the calls go out in order.
    await setPageFocus(ctx, true);
    await (await driver.findElement(By.css(".notify-switch input"))).click();
    await setPageFocus(ctx, false);
    await act(ctx, "a", "progress 1;10", "osc9 switched on again");
    await ctx.service.waitFor((s) => s.notifies().length >= 1, 5000, "the notification once switched on");
    assert.deepEqual(ctx.service.notifies().map((n) => n.body), ["switched on again"]);

    // Kept across a reload of the page.
    await setPageFocus(ctx, true);
    await (await driver.findElement(By.css(".notify-switch input"))).click();
    await driver.navigate().refresh();
    const reloaded = await waitFor(() => driver.findElement(By.css(".notify-switch input")), 15000, "the switch after a reload");
    assert.equal(await reloaded.isSelected(), false);
  } finally {
    await ctx.close();
  }
});

test("without a notification service the app logs one line and the states still show", async () => {
  const ctx = await startApp({ service: false });
  const { driver } = ctx.app;
  try {
    await startTwoAgents(ctx);
    await setPageFocus(ctx, false);
    await act(ctx, "a", "osc9 nobody listens");
    await waitForState(driver, 0, "needs you", 5000);
    await ctx.app.waitForOutput(NO_SERVICE_LINE);
    await act(ctx, "b", "ask still nobody");
    await waitForState(driver, 1, "needs you", 5000);
    await act(ctx, "a", "progress 1;10", "osc777 Again|nobody");
    await waitForState(driver, 0, "needs you", 5000);
    assert.equal((await view(driver)).counter, "2 need you");
    await new Promise((r) => setTimeout(r, 500)); // a second line would follow the failed calls at once
    const lines = ctx.app.output().split("\n").filter((line) => /notification/i.test(line));
    assert.deepEqual(lines, [NO_SERVICE_LINE]);
  } finally {
    await ctx.close();
  }
});

test("Claude's own record of its process moves the state: busy is working, waiting needs you, idle after work is done", async () => {
  const ctx = await startApp();
  const { driver } = ctx.app;
  try {
    await startTwoAgents(ctx);
    // The user looks at the second window; the first one's Claude writes its record.
    await waitForState(driver, 1, "idle", 8000);
    await act(ctx, "a", "record busy");
    await waitForState(driver, 0, "working");
    await act(ctx, "a", "record waiting");
    await waitForState(driver, 0, "needs you");
    assert.equal((await view(driver)).counter, "1 needs you");
    await act(ctx, "a", "record busy");
    await waitForState(driver, 0, "working");
    await act(ctx, "a", "record idle");
    await waitForState(driver, 0, "done");
    // The record speaks for Claude: output alone does not make it work again.
    await act(ctx, "a", "work 2");
    await new Promise((r) => setTimeout(r, 2000));
    assert.equal(await stateOf(driver, 0), "done");
  } finally {
    await ctx.close();
  }
});

test("Ctrl+Shift+J brings the next waiting window forward with keyboard focus", async () => {
  const ctx = await startApp();
  const { driver } = ctx.app;
  try {
    const wins = await startTwoAgents(ctx);
    await act(ctx, "a", "ask Continue? [y/n]");
    await waitForState(driver, 0, "needs you", 5000);
    await typeInto(driver, wins[1], Key.chord(Key.CONTROL, Key.SHIFT, "j"));
    await waitFor(async () => {
      const a = (await view(driver)).windows[0];
      return a.active && a.typing;
    }, 5000, "Ctrl+Shift+J to bring window 0 forward");
  } finally {
    await ctx.close();
  }
});
