// Copy and paste the desktop way, and finding text in a terminal, in the real app.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "./harness.mjs";
import {
  EMULATOR_PART,
  Key,
  PROMPT,
  openProject,
  screenText,
  terminalWindows,
  textOnScreen,
  typeInto,
  waitFor,
  waitForScreen,
  xdotool,
} from "./page.mjs";

let app;
let project;
let win;
/** xclip processes serving a selection; they stay until the test ends. */
const owners = [];

const xclipEnv = () => ({ ...process.env, DISPLAY: app.xvfb.display });

function readSelection(selection) {
  const result = spawnSync("xclip", ["-o", "-selection", selection], { env: xclipEnv(), encoding: "utf8", timeout: 5000 });
  return result.status === 0 ? result.stdout : "";
}

/** Puts text on a selection from another client, as another program would. */
async function ownSelection(selection, text) {
  const owner = spawn("xclip", ["-quiet", "-i", "-selection", selection], { env: xclipEnv(), stdio: ["pipe", "ignore", "ignore"] });
  owner.stdin.end(text);
  owners.push(owner);
  await waitFor(() => readSelection(selection) === text, 5000, `xclip to own the ${selection} selection`);
}

/** An empty screen with just the prompt, whatever ran before. */
async function freshScreen() {
  await typeInto(app.driver, win, "clear", Key.ENTER);
  let lines = [];
  await waitFor(async () => {
    lines = (await screenText(app.driver, win)).split("\n").filter((line) => line.trim() !== "");
    return lines.length === 1 && PROMPT.test(lines[0]);
  }, 10000, "a clear screen with the prompt").catch((error) => {
    throw new Error(`${error.message}; the screen: ${JSON.stringify(lines)}`);
  });
}

const ctrlShift = (key) => app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(key).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();

/** The screen point at the middle of `text` on the terminal's screen. */
async function pointOfText(text) {
  const box = await textOnScreen(app.driver, win, text);
  return box && { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
}

before(async () => {
  project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  app = await launchApp();
  await openProject(app.driver, project);
  [win] = await waitFor(async () => {
    const wins = await terminalWindows(app.driver);
    return wins.length === 1 ? wins : null;
  }, 10000, "the first terminal window");
  await waitForScreen(app.driver, win, PROMPT, "the prompt");
});

after(async () => {
  for (const owner of owners) owner.kill();
  await app?.close();
  rmSync(project, { recursive: true, force: true });
});

test("a selected word goes to the primary selection, and Ctrl+Shift+C copies it without reaching the shell", async () => {
  await freshScreen();
  await typeInto(app.driver, win, "echo COPY-$((6*7))-ME", Key.ENTER);
  await waitForScreen(app.driver, win, /^COPY-42-ME\s*$/m, "the word to copy");
  // Half a command line, the copy key, the rest: an interrupt reaching the shell would drop the first half.
  await typeInto(app.driver, win, "echo KEPT");
  await waitForScreen(app.driver, win, /echo KEPT\s*$/m, "the first half of the line");
  const point = await waitFor(() => pointOfText("COPY-42-ME"), 5000, "the word on screen");
  await app.driver.actions().move({ x: point.x, y: point.y }).doubleClick().perform();
  await waitFor(() => readSelection("primary") === "COPY-42-ME", 5000, "the selection to become the primary selection");
  await ctrlShift("c");
  await waitFor(() => readSelection("clipboard") === "COPY-42-ME", 5000, "the clipboard to hold the word");
  await typeInto(app.driver, win, "-LINE", Key.ENTER);
  await waitForScreen(app.driver, win, /^KEPT-LINE\s*$/m, "the command line typed around the copy key");
});

test("Ctrl+Shift+V pastes the clipboard as a paste: bracketed when the program asks", async () => {
  await ownSelection("clipboard", "PASTED-BY-KEY");
  await freshScreen();
  await typeInto(app.driver, win, "echo ", Key.chord(Key.CONTROL, Key.SHIFT, "v"));
  await waitForScreen(app.driver, win, /echo PASTED-BY-KEY\s*$/m, "the pasted text on the command line");
  await typeInto(app.driver, win, Key.ENTER);
  await waitForScreen(app.driver, win, /^PASTED-BY-KEY\s*$/m, "the pasted command's output");

  // A program that switched bracketed paste on sees the paste between the markers; cat -v shows them.
  await freshScreen();
  // The line shown after the switch, not just the prompt gone: a paste made before the emulator
  // has read the switch is sent plain (the prompt is gone as soon as the command line is typed).
  await typeInto(app.driver, win, "printf '\\e[?2004h'; echo CAT-$((1+1)); cat -v", Key.ENTER);
  await waitForScreen(app.driver, win, /^CAT-2\s*$/m, "bracketed paste switched on and cat started");
  await ctrlShift("v");
  await typeInto(app.driver, win, Key.ENTER);
  await waitForScreen(app.driver, win, /^\^\[\[200~PASTED-BY-KEY\^\[\[201~\s*$/m, "the bracketed paste");
  // Keys typed before the shell has redrawn its prompt after an interrupt would be dropped.
  await typeInto(app.driver, win, Key.chord(Key.CONTROL, "c"));
  await waitFor(async () => {
    const lines = (await screenText(app.driver, win)).split("\n").filter((line) => line.trim() !== "");
    return PROMPT.test(lines.at(-1));
  }, 10000, "the prompt after cat");
  await typeInto(app.driver, win, "printf '\\e[?2004l'", Key.ENTER);
});

test("a middle click pastes the primary selection once", async () => {
  await ownSelection("primary", "MIDDLE-PASTE");
  await freshScreen();
  await typeInto(app.driver, win, "echo ");
  // A real X button press: the driver reports a middle release as a primary one and then
  // drops Shift from typed keys.
  const at = await app.driver.executeScript(
    `const box = arguments[0].querySelector(".terminal-body").getBoundingClientRect();
     return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
    win,
  );
  await xdotool(app, ["mousemove", at.x, at.y], ["click", 2]);
  await waitForScreen(app.driver, win, /echo MIDDLE-PASTE\s*$/m, "the primary selection on the command line");
  // Pasted twice, the line would read MIDDLE-PASTEMIDDLE-PASTE-42.
  await typeInto(app.driver, win, "-$((6*7))", Key.ENTER);
  await waitForScreen(app.driver, win, /^MIDDLE-PASTE-42\s*$/m, "the output of the line, pasted once");
});

test("Ctrl+Shift+F finds a word 500 lines up, counts it, and Escape gives the keyboard back", async () => {
  await freshScreen();
  await typeInto(app.driver, win, "echo NEEDLE-$((6*7)); seq 1 500", Key.ENTER);
  await waitForScreen(app.driver, win, /^500\s*$/m, "the last line of the sequence");
  assert.doesNotMatch(await screenText(app.driver, win), /NEEDLE-42/);

  await ctrlShift("f");
  const field = await waitFor(async () => (await win.findElements({ css: ".terminal-find-input" }))[0], 5000, "the find field");
  assert.equal(await app.driver.executeScript("return document.activeElement === arguments[0]", field), true);
  await field.sendKeys("NEEDLE-42");
  await waitForScreen(app.driver, win, /^NEEDLE-42\s*$/m, "the viewport scrolled to the match");
  const count = await win.findElement({ css: ".terminal-find-count" });
  await waitFor(async () => (await count.getText()) === "1 of 1", 5000, "the match count");
  const highlights = await app.driver.executeScript(
    `return (${EMULATOR_PART})(arguments[0], ".xterm-find-result-decoration") !== null`,
    win,
  );
  assert.equal(highlights, true, "the match is highlighted");

  // Enter steps on (one match: stays on it); the key goes to the field, not the shell.
  await field.sendKeys(Key.ENTER);
  await waitForScreen(app.driver, win, /^NEEDLE-42\s*$/m, "the match still in view");

  await field.sendKeys(Key.ESCAPE);
  await waitFor(async () => (await win.findElements({ css: ".terminal-find" })).length === 0, 5000, "the find field to close");
  await app.driver.actions().sendKeys("echo BACK-$((2*21))", Key.ENTER).perform();
  await waitForScreen(app.driver, win, /^BACK-42\s*$/m, "typing to reach the terminal again");
});

test("selection keys with nothing selected change nothing and reach no shell", async () => {
  await ownSelection("clipboard", "UNTOUCHED");
  await freshScreen();
  await typeInto(app.driver, win, "echo A");
  await ctrlShift("c");
  await ctrlShift("0");
  await ctrlShift("]");
  await typeInto(app.driver, win, "B", Key.ENTER);
  await waitForScreen(app.driver, win, /^AB\s*$/m, "the line typed around the keys");
  assert.equal(readSelection("clipboard"), "UNTOUCHED");
});
