// The canvas away from 100 %: selecting and clicking in a terminal with the real mouse, new
// windows brought into view, terminals opened apart, and Tidy's grid, in the real app.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { homeWithRecordingBrowser, launchApp } from "./harness.mjs";
import {
  By,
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
  canvasScene,
  inside,
  overlap,
  waitForScene,
} from "./page.mjs";

let app;
let project;
let win;
/** Links the app hands to the system browser, recorded by a stand-in browser. */
let browser;

const ctrlShift = (key) =>
  app.driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(key).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();

function readClipboard() {
  const env = { ...process.env, DISPLAY: app.xvfb.display };
  const result = spawnSync("xclip", ["-o", "-selection", "clipboard"], { env, encoding: "utf8", timeout: 5000 });
  return result.status === 0 ? result.stdout : "";
}


/**
 * Zooms to `percent` with one Ctrl+wheel turn about the point (x, y), as a person would with the
 * wheel, sized so that it lands on the zoom exactly: the wheel zooms by e^(−deltaY·0.002).
 */
async function zoomTo(percent, x, y) {
  const { scale } = await canvasScene(app.driver);
  const target = percent / 100;
  await app.driver.executeScript(
    `document.querySelector(".canvas").dispatchEvent(new WheelEvent("wheel", { bubbles: true, cancelable: true,
       ctrlKey: true, clientX: arguments[0], clientY: arguments[1], deltaY: arguments[2] }));`,
    x,
    y,
    -Math.log(target / scale) / 0.002,
  );
  await waitForScene(app.driver, (s) => Math.abs(s.scale - target) < 1e-6, `the canvas at ${percent} %`);
}

/** Zooms about the middle of the first terminal's visible part, then shows it whole from its sessions row. */
async function zoomTerminalTo(percent) {
  const show = async () => (await app.driver.findElements(By.css(".session-row")))[0].click();
  await show();
  const { area } = await canvasScene(app.driver);
  const box = await app.driver.executeScript(
    `const r = arguments[0].querySelector(".terminal-body").getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
    win,
  );
  const x = (Math.max(box.left, area.left) + Math.min(box.right, area.right)) / 2;
  const y = (Math.max(box.top, area.top) + Math.min(box.bottom, area.bottom)) / 2;
  await zoomTo(percent, x, y);
  await show();
  await waitForScene(app.driver, (s) => inside(s.windows[0], s.area), "the first terminal in view");
}

async function freshScreen() {
  await typeInto(app.driver, win, "clear", Key.ENTER);
  await waitFor(async () => {
    const lines = (await screenText(app.driver, win)).split("\n").filter((line) => line.trim() !== "");
    return lines.length === 1 && PROMPT.test(lines[0]);
  }, 10000, "a clear screen with the prompt");
}

before(async () => {
  project = mkdtempSync(path.join(tmpdir(), "orvane-project-"));
  for (const name of ["alpha.txt", "beta.txt", "gamma.txt"]) writeFileSync(path.join(project, name), `${name}\n`);
  browser = homeWithRecordingBrowser(["x-scheme-handler/https", "x-scheme-handler/http"]);
  app = await launchApp({ home: browser.home });
  await openProject(app.driver, project);
  [win] = await waitFor(async () => {
    const wins = await terminalWindows(app.driver);
    return wins.length === 1 ? wins : null;
  }, 10000, "the first terminal window");
  await waitForScreen(app.driver, win, PROMPT, "the prompt");
  // Where the page sits on the X screen is found once, with pointer moves of its own: found here,
  // they are over before the first test's drag rather than just before it.
  await xdotool(app, ["mousemove", 40, 40]);
});

after(async () => {
  await app?.close();
  rmSync(project, { recursive: true, force: true });
  if (browser) rmSync(browser.home, { recursive: true, force: true });
});

for (const percent of [61, 100, 161]) {
  test(`at ${percent} %, a mouse drag across a word selects that word, and Ctrl+Shift+C copies it`, async () => {
    await zoomTerminalTo(percent);
    await freshScreen();
    await typeInto(app.driver, win, `echo COPYME-alpha-beta-${percent}`, Key.ENTER);
    const word = `COPYME-alpha-beta-${percent}`;
    await waitForScreen(app.driver, win, new RegExp(`^${word}\\s*$`, "m"), "the word to copy");
    // The echo's own command line shows the word too; the printed line is the one below it.
    const box = await waitFor(async () => {
      const found = await textOnScreen(app.driver, win, word);
      return found && found.row > 0 ? found : null;
    }, 5000, "the printed word");
    const cell = box.width / word.length;
    const y = box.top + box.height / 2;
    // From a quarter into the first character to three quarters into the last one.
    const from = box.left + cell / 4;
    const to = box.left + cell * (word.length - 0.25);
    const middle = (from + to) / 2;
    await xdotool(app, ["mousemove", from, y], ["mousedown", 1], ["mousemove", middle, y], ["mousemove", to, y], ["mouseup", 1]);
    await ctrlShift("c");
    await waitFor(() => readClipboard() === word, 5000, `the clipboard to hold ${word} (it holds ${JSON.stringify(readClipboard())})`);
  });
}

// Full-screen programs such as htop ask for reports in the SGR form; older ones take the X10 form,
// each value one byte of 32 + n.
const reportForms = [
  { name: "SGR", on: "\\e[?1000h\\e[?1006h", off: "\\e[?1000l\\e[?1006l", report: (col, row) => `^[[<0;${col};${row}M` },
  { name: "X10", on: "\\e[?1000h", off: "\\e[?1000l", report: (col, row) => `^[[M ${String.fromCharCode(32 + col)}${String.fromCharCode(32 + row)}` },
];

for (const form of reportForms) {
  test(`at 161 %, a click reaches a program that asked for ${form.name} mouse reports at the cell under the pointer`, async () => {
    await zoomTerminalTo(161);
    await freshScreen();
    await typeInto(app.driver, win, `echo TARGET; printf '${form.on}'; cat -v`, Key.ENTER);
    const box = await waitFor(async () => {
      const found = await textOnScreen(app.driver, win, "TARGET");
      return found && found.row > 0 ? found : null;
    }, 5000, "the printed target");
    // The fourth character of TARGET: column and row counted from 1.
    const cell = box.width / "TARGET".length;
    await xdotool(app, ["mousemove", box.left + cell * 3.5, box.top + box.height / 2], ["click", 1]);
    const expected = form.report(box.column + 4, box.row + 1);
    await typeInto(app.driver, win, Key.ENTER);
    await waitFor(async () => (await screenText(app.driver, win)).includes(expected), 5000, `the report ${JSON.stringify(expected)}`).catch(
      async (error) => {
        throw new Error(`${error.message}; the screen: ${await screenText(app.driver, win)}`);
      },
    );
    await typeInto(app.driver, win, Key.chord(Key.CONTROL, "c"));
    await waitFor(async () => PROMPT.test((await screenText(app.driver, win)).trimEnd()), 10000, "the prompt after cat");
    await typeInto(app.driver, win, `printf '${form.off}'`, Key.ENTER);
  });
}

test("at 161 %, a click on a printed web link opens that link, not the one on the line above", async () => {
  await zoomTerminalTo(161);
  await freshScreen();
  await typeInto(app.driver, win, "printf 'https://example.test/upper\\nhttps://example.test/lower\\n'", Key.ENTER);
  const box = await waitFor(() => textOnScreen(app.driver, win, "example.test/lower"), 5000, "the lower link");
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  // The pointer rests on the link first, as a person's would, so that the emulator finds it.
  await xdotool(app, ["mousemove", x - 2, y], ["mousemove", x, y]);
  await new Promise((r) => setTimeout(r, 200));
  await xdotool(app, ["click", 1]);
  await waitFor(() => browser.opened().length > 0, 10000, "a link to reach the browser");
  assert.deepEqual(browser.opened(), ["https://example.test/lower"]);
});

test("at 161 %, file viewers and a terminal open where they can be seen, apart, and the terminal takes the keys", async () => {
  await zoomTerminalTo(161);
  for (const name of ["alpha.txt", "beta.txt", "gamma.txt"]) {
    const row = await waitFor(
      () => app.driver.findElement(By.xpath(`//span[contains(@class,'tree-name') and text()='${name}']`)),
      10000,
      `the tree row ${name}`,
    );
    await row.click();
    const scene = await waitForScene(app.driver,
      (s) => s.windows.filter((w) => w.file).length === ["alpha.txt", "beta.txt", "gamma.txt"].indexOf(name) + 1,
      `the viewer of ${name}`,
    );
    const opened = scene.windows.filter((w) => w.file).at(-1);
    assert.ok(inside(opened, scene.area), `${name} in view: ${JSON.stringify(scene)}`);
    assert.equal(scene.scale, 1.61, "the zoom is kept");
  }
  const before = await terminalWindows(app.driver);
  await ctrlShift(Key.ENTER);
  const scene = await waitForScene(app.driver, (s) => s.windows.length === before.length + 1, "a new terminal");
  const fresh = scene.windows.at(-1);
  assert.ok(inside(fresh, scene.area) && fresh.active, `the new terminal in view and active: ${JSON.stringify(scene)}`);
  const wins = await terminalWindows(app.driver);
  await waitForScreen(app.driver, wins.at(-1), PROMPT, "the new shell's prompt");
  await app.driver.actions().sendKeys("echo IN-VIEW-$((40+2))", Key.ENTER).perform();
  await waitForScreen(app.driver, wins.at(-1), /^IN-VIEW-42\s*$/m, "typing to reach the new terminal");
});

test("quick presses of Ctrl+Shift+Enter put every new terminal apart from every other window", async () => {
  await zoomTerminalTo(100);
  const before = (await terminalWindows(app.driver)).length;
  for (let i = 0; i < 4; i++) await ctrlShift(Key.ENTER);
  const scene = await waitForScene(app.driver, (s) => s.windows.length === before + 4, "four more terminals");
  // File viewers cascade over each other by design; a new terminal keeps clear of every window.
  for (const [i, fresh] of scene.windows.entries()) {
    if (i < before) continue;
    for (const [j, other] of scene.windows.entries())
      assert.ok(i === j || !overlap(fresh, other), `windows ${i + 1} and ${j + 1} overlap: ${JSON.stringify(scene.windows)}`);
  }
  assert.ok(scene.windows.at(-1).active, "the last new terminal is active");
});

test("Tidy gives one grid whatever the zoom it starts from, every window in view, and a second press changes nothing", async () => {
  const tidy = async () => {
    await (await app.driver.findElement(By.css("button[title='Tidy windows']"))).click();
  };
  const layout = (s) => JSON.stringify({ places: s.windows.map((w) => [w.x, w.y]), transform: s.transform });
  await zoomTerminalTo(105);
  await tidy();
  const first = await waitForScene(app.driver, (s) => s.windows.every((w) => inside(w, s.area)), "every window in view after Tidy");
  for (const [i, a] of first.windows.entries())
    for (const b of first.windows.slice(i + 1)) assert.ok(!overlap(a, b), JSON.stringify(first.windows));

  await tidy();
  assert.equal(layout(await canvasScene(app.driver)), layout(first), "a second Tidy changed the layout");

  await zoomTo(26, first.area.left + 40, first.area.top + 40);
  assert.notEqual((await canvasScene(app.driver)).scale, first.scale);
  await tidy();
  await waitForScene(app.driver, (s) => layout(s) === layout(first), "the same grid and view as Tidy from 105 %");
});
