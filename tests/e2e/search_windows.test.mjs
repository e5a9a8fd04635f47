// The search across every window, in the real app: terminals and a file viewer found from the
// sidebar's field, a match opened in its window, closed windows leaving the results, and a
// runaway expression stopped with a message.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "./harness.mjs";
import {
  By,
  Key,
  PROMPT,
  inside,
  openProject,
  terminalCount,
  typeInto,
  waitFor,
  waitForScene,
  waitForScreen,
} from "./page.mjs";

let app;
let project;
/** The two terminals, in window order, with the marker each printed. */
let first;
let second;

const FILE_LINES = Array.from({ length: 400 }, (_, i) => (i === 300 ? "  needle-in-the-file = true" : `filler line ${i}`));

const ctrlShift = (key) =>
  app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(key).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();

/** Types into the search field as a person would, replacing what it held. */
async function search(text) {
  const field = await app.driver.findElement(By.css(".search-input"));
  await field.click();
  // Typing replaces the selected old query.
  await app.driver.executeScript("arguments[0].select()", field);
  await field.sendKeys(text);
}

/** The groups shown: each window's name and its matches' rows (the marked text in brackets). */
function results() {
  return app.driver.executeScript(`
    return [...document.querySelectorAll(".search-group")].map((g) => ({
      name: g.querySelector(".search-group-name").textContent,
      matches: [...g.querySelectorAll(".search-match")].map((m) =>
        [...m.childNodes].map((n) => (n.nodeName === "MARK" ? "[" + n.textContent + "]" : n.textContent)).join("")),
    }));`);
}

/** The terminal windows (file viewers share their frame's class). */
const terminalsOnly = () => app.driver.findElements(By.css(".terminal-window:not(.file-window)"));

async function waitForResults(check, what) {
  let last;
  try {
    return await waitFor(async () => ((last = await results()), check(last) ? last : null), 10000, what);
  } catch (error) {
    throw new Error(`${error.message}; the results: ${JSON.stringify(last)}`);
  }
}

const message = () => app.driver.executeScript(`return document.querySelector(".search-message")?.textContent ?? null;`);

/** Pans the canvas far away with the wheel, so that no window is in view. */
async function panAway() {
  await app.driver.executeScript(
    `document.querySelector(".canvas").dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true, deltaX: 5000, deltaY: 3000 }));`,
  );
  await waitForScene(app.driver, (scene) => scene.windows.every((w) => !inside(w, scene.area)), "every window out of view");
}

function primarySelection() {
  const run = spawnSync("xclip", ["-o", "-selection", "primary"], { env: { ...process.env, DISPLAY: app.xvfb.display }, encoding: "utf8", timeout: 5000 });
  return run.status === 0 ? run.stdout : "";
}

/** Clicks the match of the window's group at `index`. */
async function clickMatch(name, index) {
  const group = await app.driver.findElement(By.xpath(`//div[contains(@class,'search-group')][.//span[@class='search-group-name' and text()='${name}']]`));
  const matches = await group.findElements(By.css(".search-match"));
  await matches[index].click();
}

before(async () => {
  project = mkdtempSync(path.join(tmpdir(), "orvane-search-"));
  writeFileSync(path.join(project, "notes.txt"), FILE_LINES.join("\n") + "\n");
  app = await launchApp();
  await openProject(app.driver, project);
  [first] = await terminalCount(app.driver, 1);
  await waitForScreen(app.driver, first, PROMPT, "the first prompt");
  await ctrlShift(Key.ENTER);
  [, second] = await terminalCount(app.driver, 2);
  await waitForScreen(app.driver, second, PROMPT, "the second prompt");
  // The typed lines hold no marker: the shell makes it, so only the output matches. Each is
  // typed into the active window (the others hold their output back until shown).
  await typeInto(app.driver, second, "echo SECOND-MARK-$((6*7))", Key.ENTER);
  await waitForScreen(app.driver, second, /SECOND-MARK-42/, "the second marker");
  await ctrlShift("[");
  await waitForScene(app.driver, (scene) => scene.windows[0].active, "the first window active");
  await typeInto(app.driver, first, "echo FIRST-MARK-$((6*7)) one; echo FIRST-MARK-$((6*7)) two", Key.ENTER);
  await waitForScreen(app.driver, first, /FIRST-MARK-42 two/, "the first marker");
});

after(async () => {
  await app?.close();
  rmSync(project, { recursive: true, force: true });
});

test("the field finds each terminal's marker, grouped by window in window order", async () => {
  const names = await app.driver.executeScript(`return [...document.querySelectorAll(".terminal-window .terminal-title")].map((t) => t.textContent);`);
  await search("mark-42");
  await waitForResults(
    (groups) =>
      JSON.stringify(groups) ===
      JSON.stringify([
        { name: names[0], matches: ["FIRST-[MARK-42] one", "FIRST-[MARK-42] two"] },
        { name: names[1], matches: ["SECOND-[MARK-42]"] },
      ]),
    "both terminals' markers, case-insensitively",
  );
});

test("a click brings the match's window into view, active, with the match selected", async () => {
  await search("first-mark-42 one");
  await waitForResults((groups) => groups.length === 1, "the first terminal's older line");
  await panAway();
  const name = (await results())[0].name;
  await clickMatch(name, 0);
  await waitForScene(app.driver, (scene) => scene.windows[0].active && inside(scene.windows[0], scene.area), "the first window active and in view");
  await waitFor(() => primarySelection() === "FIRST-MARK-42 one", 10000, "the match selected in the emulator");

  await search("SECOND-MARK");
  await waitForResults((groups) => groups.length === 1, "the second terminal's marker");
  await panAway();
  await clickMatch((await results())[0].name, 0);
  await waitForScene(app.driver, (scene) => scene.windows[1].active && inside(scene.windows[1], scene.area), "the second window active and in view");
  await waitFor(() => primarySelection() === "SECOND-MARK", 10000, "the second match selected");
});

test("the keyboard: Ctrl+Shift+S takes the field, arrows and Enter open a match, Escape goes back to the window", async () => {
  const focusedTerminal = () =>
    app.driver.executeScript(`return [...document.querySelectorAll(".terminal-window")].findIndex((w) => w.contains(document.activeElement) || w.querySelector(".terminal-body").shadowRoot?.activeElement);`);
  // The second window has the keyboard after the last test.
  await waitFor(async () => (await focusedTerminal()) === 1, 5000, "the second terminal focused");
  await ctrlShift("s");
  await waitFor(() => app.driver.executeScript(`return document.activeElement?.classList.contains("search-input")`), 5000, "the field focused");
  // The shortcut selects what the field held: typing replaces it.
  await app.driver.actions().sendKeys("mark-42").perform();
  await waitForResults((groups) => groups.length === 2, "both terminals");
  await app.driver.actions().sendKeys(Key.ARROW_DOWN, Key.ARROW_DOWN, Key.ENTER).perform();
  await waitForScene(app.driver, (scene) => scene.windows[0].active, "the first window opened from the keyboard");
  await waitFor(() => primarySelection() === "MARK-42", 10000, "its second match selected");

  await ctrlShift("s");
  await waitFor(() => app.driver.executeScript(`return document.activeElement?.classList.contains("search-input")`), 5000, "the field focused again");
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => (await focusedTerminal()) === 0, 5000, "the keyboard back in the first terminal");
});

test("a file viewer's text is searched, and a click scrolls to the line and marks it", async () => {
  const row = await waitFor(() => app.driver.findElement(By.xpath(`//span[contains(@class,'tree-name') and text()='notes.txt']`)), 10000, "the file's row");
  await row.click();
  await waitFor(() => app.driver.executeScript(`return document.querySelector(".file-window pre")?.textContent.includes("needle-in-the-file")`), 20000, "the file's text");
  await search("needle-in-the");
  await waitForResults((groups) => groups.length === 1 && groups[0].name === "notes.txt", "the file's line");
  await clickMatch("notes.txt", 0);
  const shown = await waitFor(
    () =>
      app.driver.executeScript(`
        const body = document.querySelector(".file-window .file-body");
        const mark = body?.querySelector(".file-line-mark");
        if (!mark || body.scrollTop === 0) return null;
        const range = document.createRange();
        const pre = body.querySelector("pre");
        const walker = document.createTreeWalker(pre, NodeFilter.SHOW_TEXT);
        let node, offset = 0;
        const at = pre.textContent.indexOf("needle-in-the-file");
        while ((node = walker.nextNode())) {
          if (at < offset + node.length) { range.setStart(node, at - offset); range.setEnd(node, at - offset + 6); break; }
          offset += node.length;
        }
        const line = range.getBoundingClientRect(), band = mark.getBoundingClientRect(), box = body.getBoundingClientRect();
        const found = { onLine: line.top >= band.top - 1 && line.bottom <= band.bottom + 1, visible: line.top >= box.top && line.bottom <= box.bottom };
        return found.onLine && found.visible ? found : null;`),
    10000,
    "the marked line",
  );
  assert.deepEqual(shown, { onLine: true, visible: true });
});

test("a closed window's results disappear", async () => {
  await search("mark-42");
  await waitForResults((groups) => groups.length === 2, "both terminals");
  const wins = await terminalsOnly();
  await (await wins[1].findElement(By.css(".close-btn"))).click();
  await waitFor(async () => (await terminalsOnly()).length === 1, 10000, "one terminal left");
  const groups = await waitForResults((groups) => groups.length === 1, "only the first terminal's group");
  assert.deepEqual(groups[0].matches, ["FIRST-[MARK-42] one", "FIRST-[MARK-42] two"]);
});

test("a runaway expression is stopped with a message, and the next search works", async () => {
  const [win] = await terminalsOnly();
  await app.driver.executeScript(`document.querySelector(".session-row").click();`);
  // Long lines of "a" that do not end in one: (a+)+$ backtracks through every split of them.
  await typeInto(app.driver, win, "for i in 1 2 3; do printf '%040d!\\n' 0 | tr 0 a; done", Key.ENTER);
  await waitForScreen(app.driver, win, /a{40}!/, "the lines of a");
  await app.driver.findElement(By.css(".search-toggle[title='Regular expression']")).click();
  await search("(a+)+$");
  await waitFor(async () => /stopped/.test((await message()) ?? ""), 10000, "the message under the field");
  // The page is not frozen: a script runs, and the field takes a new query.
  assert.equal(await app.driver.executeScript("return 1 + 1"), 2);
  await search("FIRST-MARK-\\d+ (one|two)");
  await waitForResults((groups) => groups.length === 1 && groups[0].matches.length === 2, "the markers, from a new worker fed from the page's logs");
  assert.equal(await message(), null);
});
