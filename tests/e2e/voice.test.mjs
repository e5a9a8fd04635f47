// The voice controls and the global shortcut in the real app: the shortcut entered through the
// prompt becomes an X key grab that fires while another X window has the focus, bad texts are
// refused without a grab, and disabling voice and hotkeys lets the key go.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { appBinary, launchApp, By } from "./harness.mjs";
import { openProject, waitFor } from "./page.mjs";

const run = promisify(execFile);
const probe = path.join(path.dirname(appBinary), "x11-grab-probe");
const BIND_FAILED = "Failed to register shortcut. Try F19 or CommandOrControl+Alt+Shift+K.";

/** Starts the app and opens its home as the project, so the top bar is not behind the picker. */
async function startApp() {
  const app = await launchApp();
  await openProject(app.driver, app.home);
  return app;
}

/** "free" or "taken": whether a second X client can grab the combination under every lock state. */
async function grabState(app, ...combination) {
  const { stdout } = await run(probe, combination, { env: { ...process.env, DISPLAY: app.xvfb.display } });
  return stdout.trim();
}

function xdotool(app, ...args) {
  return run("xdotool", args, { env: { ...process.env, DISPLAY: app.xvfb.display } });
}

/** Log lines the page sent that contain `text`. */
const linesWith = (app, text) => app.output().split("\n").filter((line) => line.includes(`[FRONTEND] ${text}`));

async function waitForLines(app, text, count, timeoutMs = 10000) {
  await waitFor(() => linesWith(app, text).length >= count, timeoutMs, `${count} × "${text}" in the log`);
}

/** The shortcut chip's text, read as text content for the same reason as the errors below. */
function chipText(driver) {
  return driver.executeScript(`return document.querySelector(".topbar-right .fn-indicator").textContent;`);
}

/** The error texts beside the controls. Read as text content: the driver's visible-text rule
 * reports nothing for a box that may cut its text short with an ellipsis. */
function errorsShown(driver) {
  return driver.executeScript(`return [...document.querySelectorAll(".topbar-right .voice-error")].map((e) => e.textContent);`);
}

async function enterShortcut(driver, text) {
  await driver.findElement(By.css(".topbar-right .icon-btn[data-tooltip='Set shortcut']")).click();
  const prompt = await waitFor(() => driver.switchTo().alert(), 5000, "the shortcut prompt");
  assert.equal(await prompt.getText(), "Set shortcut (e.g. Fn, Fn+Space, CommandOrControl+Shift+K)");
  await prompt.sendKeys(text);
  await prompt.accept();
}

/** A page-side call of the shell's shortcut operation; resolves {ok} or {err}. */
function shellCall(driver, message) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.orvaneBridge.shell(arguments[0])
       .then((text) => done({ ok: text }), (err) => done({ err: typeof err === "string" ? err : String(err && err.message || err) }));`,
    message,
  );
}

test("first start: the chip shows Fn, the core is sent fn, nothing is grabbed, and the microphone stays off", async () => {
  const app = await startApp();
  try {
    await waitForLines(app, "hotkey mode fn", 1);
    const chip = await app.driver.findElement(By.css(".topbar-right .fn-indicator"));
    assert.equal(await chipText(app.driver), "Fn✓");
    assert.equal(await chip.getAttribute("class"), "fn-indicator has-tooltip active");
    assert.equal(await grabState(app, "k", "ctrl", "shift"), "free");
    assert.equal(linesWith(app, "hotkey mode off").length, 0);

    const mic = await app.driver.findElement(By.css(".topbar-right .mic-btn"));
    await mic.click();
    await waitFor(async () => (await errorsShown(app.driver)).includes("Missing ORVANE_GEMINI_API_KEY"), 5000, "the missing-key message");
    assert.equal(await mic.getAttribute("class"), "icon-btn mic-btn has-tooltip");
    assert.equal(await mic.getAttribute("data-tooltip"), "Start voice control");
  } finally {
    await app.close();
  }
});

test("an accelerator from the prompt is grabbed; pressed in another window it toggles on press and release; disabling lets it go", async () => {
  const app = await startApp();
  let xterm;
  try {
    await waitForLines(app, "hotkey mode fn", 1);
    await enterShortcut(app.driver, "CommandOrControl+Shift+K");
    await waitForLines(app, "hotkey mode off", 1);
    await waitFor(async () => (await grabState(app, "k", "ctrl", "shift")) === "taken", 10000, "the key grab");
    assert.equal(await grabState(app, "k", "ctrl"), "free", "only the registered combination is grabbed");
    assert.equal(
      await app.driver.executeScript("return localStorage.getItem('voiceShortcut')"),
      "CommandOrControl+Shift+K",
    );

    // Another X client takes the focus, and the keys are typed to it.
    xterm = spawn("xterm", ["-geometry", "40x10+0+0", "-e", "sleep 600"], {
      env: { ...process.env, DISPLAY: app.xvfb.display },
      stdio: "ignore",
    });
    const { stdout } = await xdotool(app, "search", "--sync", "--pid", String(xterm.pid));
    const xtermWindow = stdout.trim().split("\n")[0];
    await waitFor(async () => {
      await xdotool(app, "windowfocus", xtermWindow);
      return (await xdotool(app, "getwindowfocus")).stdout.trim() === xtermWindow;
    }, 10000, "the xterm to have the focus");

    await xdotool(app, "key", "ctrl+shift+k");
    await waitForLines(app, "shortcut CommandOrControl+Shift+K Released", 1);
    assert.equal(linesWith(app, "shortcut CommandOrControl+Shift+K Pressed").length, 1);
    assert.equal(linesWith(app, "shortcut CommandOrControl+Shift+K Released").length, 1);
    await waitFor(async () => (await errorsShown(app.driver)).includes("Missing ORVANE_GEMINI_API_KEY"), 5000, "the toggle's message");
    assert.equal((await xdotool(app, "getwindowfocus")).stdout.trim(), xtermWindow, "the focus stayed with the xterm");

    const kill = await app.driver.findElement(By.css(".topbar-right .kill-btn"));
    await kill.click();
    await waitForLines(app, "hotkey mode off", 2);
    await waitFor(async () => (await grabState(app, "k", "ctrl", "shift")) === "free", 10000, "the grab to be released");
    const mic = await app.driver.findElement(By.css(".topbar-right .mic-btn"));
    assert.equal(await mic.getAttribute("disabled"), "true");
    assert.equal(await kill.getAttribute("data-tooltip"), "Enable voice + hotkeys");

    await kill.click();
    await waitFor(async () => (await grabState(app, "k", "ctrl", "shift")) === "taken", 10000, "the key grabbed again");
  } finally {
    xterm?.kill();
    await app.close();
  }
});

test("bad shortcut texts show the fixed hotkey error, are refused as plain text and leave no grab", async () => {
  const app = await startApp();
  try {
    await waitForLines(app, "hotkey mode fn", 1);
    const bad = ["Ctrl+Shift", "Ctrl+K+L", "Ctrl+Foo", "K".repeat(500), "Ctrl+é", "Ctrl++", "Ctrl+Shift+"];
    for (const text of bad) {
      await enterShortcut(app.driver, text);
      await waitFor(async () => (await errorsShown(app.driver)).includes(BIND_FAILED), 10000, `the hotkey error for ${text}`);
      // Back to Fn, which clears the error, so the next text's error is its own.
      await enterShortcut(app.driver, "Fn");
      await waitFor(async () => (await errorsShown(app.driver)).length === 0, 10000, "the error to clear");
    }
    for (const combination of [["k", "ctrl"], ["l", "ctrl"], ["k", "ctrl", "shift"], ["plus", "ctrl"], ["equal", "ctrl"]])
      assert.equal(await grabState(app, ...combination), "free", combination.join("+"));

    // The facility's own refusals name what failed, in plain text.
    const refusals = [
      ["", "the shortcut is empty"],
      ["Ctrl+Shift", '"Shift" is a modifier: the shortcut needs a key after it'],
      ["Ctrl+K+L", '"K" is a key: only one key may come, and it comes last'],
      ["Ctrl+Foo", 'unknown key "Foo"'],
      ["K".repeat(500), "the shortcut is too long (500 characters, at most 100)"],
      ["Ctrl+é", 'unknown key "é"'],
      ["Ctrl++", 'the shortcut "Ctrl++" has an empty name between "+" signs (the plus key is written "Plus")'],
      ["Ctrl+Shift+", 'the shortcut "Ctrl+Shift+" ends in "+" without a key (the plus key is written "Plus")'],
    ];
    for (const [text, refusal] of refusals)
      assert.deepEqual(await shellCall(app.driver, { op: "shortcut.register", shortcuts: [text] }), { err: refusal }, text);
    assert.deepEqual(await shellCall(app.driver, { op: "shortcut.register", shortcuts: "F19" }), {
      err: 'shortcut.register needs "shortcuts": a list of accelerator texts',
    });

    // A prompt answered with nothing changes nothing, and the app still answers.
    await enterShortcut(app.driver, "   ");
    assert.equal(await chipText(app.driver), "Fn✓");
    assert.deepEqual(await app.invoke("set_fn_hotkey_mode", { mode: "off" }), { ok: null });
  } finally {
    await app.close();
  }
});
