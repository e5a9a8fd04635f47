// What a person does and sees in the app, in WebDriver terms.
import { spawnSync } from "node:child_process";
import { By, Key, within } from "./harness.mjs";

/** A shell prompt at the end of a screen line (rows are padded with spaces). */
export const PROMPT = /[$#][\s\u00a0]*$/m;

/**
 * Repeats `check` until it gives something truthy, for at most `timeoutMs`. A check that never
 * settles (a WebDriver request the app never answers) fails too, half a minute after the time is up.
 */
export async function waitFor(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await within(Promise.resolve().then(check), Math.max(0, end - Date.now()) + 30000, `a check for ${what}`);
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** Types a folder into the project picker and presses Open. */
export async function openProject(driver, folder) {
  const input = await waitFor(() => driver.findElement(By.css(".project-input")), 10000, "the project picker");
  await input.sendKeys(folder);
  const open = await driver.findElement(By.xpath("//div[contains(@class,'project-picker')]//button[normalize-space()='Open']"));
  await open.click();
  await waitFor(async () => (await driver.findElements(By.css(".project-picker"))).length === 0, 10000, "the picker to close");
}

export function terminalWindows(driver) {
  return driver.findElements(By.css(".terminal-window"));
}

/** Waits until exactly `n` terminal windows show; resolves with them. */
export async function terminalCount(driver, n) {
  return waitFor(async () => {
    const wins = await terminalWindows(driver);
    return wins.length === n ? wins : null;
  }, 15000, `${n} terminal windows`);
}

/** Page script that finds an element of a terminal window's emulator, in the body's shadow root. */
export const EMULATOR_PART = `(win, selector) => win.querySelector(".terminal-body").shadowRoot?.querySelector(selector) ?? null`;

/** The visible text of a terminal window's emulator, one line per row. */
export function screenText(driver, win) {
  return driver.executeScript(
    `const rows = (${EMULATOR_PART})(arguments[0], ".xterm-rows");
     return rows ? Array.from(rows.children).map((r) => r.textContent).join("\\n") : "";`,
    win,
  );
}

export async function waitForScreen(driver, win, pattern, what, timeoutMs = 10000) {
  let seen = null;
  try {
    return await waitFor(async () => {
      seen = await screenText(driver, win);
      return pattern.test(seen) ? seen : null;
    }, timeoutMs, what);
  } catch (error) {
    throw new Error(`${error.message}; the screen showed:\n${seen}`);
  }
}

/** A window's title. Read as text content: the driver's visible-text rule reports nothing for
 * the title's clipped, ellipsised box, though it shows on screen. */
export function windowTitle(driver, win) {
  return driver.executeScript(`return arguments[0].querySelector(".terminal-title").textContent;`, win);
}

export async function typeInto(driver, win, ...keys) {
  const input = await driver.executeScript(`return (${EMULATOR_PART})(arguments[0], ".xterm-helper-textarea");`, win);
  await input.sendKeys(...keys);
}

export async function windowBox(driver, win) {
  return driver.executeScript(
    `const s = arguments[0].style; return { x: parseFloat(s.left), y: parseFloat(s.top), w: parseFloat(s.width), h: parseFloat(s.height) };`,
    win,
  );
}

/**
 * Where `text` shows on a terminal's screen (the last row showing it), in page pixels: its box,
 * and its row and column on the screen (from 0). Null while it does not show.
 */
export function textOnScreen(driver, win, text) {
  return driver.executeScript(
    `const rows = (${EMULATOR_PART})(arguments[0], ".xterm-rows");
     if (!rows) return null;
     for (const [rowIndex, row] of [...rows.children].map((row, i) => [i, row]).reverse()) {
       const at = row.textContent.indexOf(arguments[1]);
       if (at < 0) continue;
       // Walk the row's text nodes to the characters and measure them.
       const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
       let offset = 0, node, range = document.createRange(), started = false;
       while ((node = walker.nextNode())) {
         const end = offset + node.length;
         if (!started && at < end) { range.setStart(node, at - offset); started = true; }
         if (started && at + arguments[1].length <= end) { range.setEnd(node, at + arguments[1].length - offset); break; }
         offset = end;
       }
       const box = range.getBoundingClientRect();
       return { left: box.left, top: box.top, width: box.width, height: box.height, row: rowIndex, column: at };
     }
     return null;`,
    win,
    text,
  );
}

/** Where page point (0, 0) lies in the app's X window, per app: measured once. */
const pageOrigins = new WeakMap();

function runXdotool(env, args) {
  const run = spawnSync("xdotool", args, { env, encoding: "utf8" });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${run.stderr}`);
  return run.stdout;
}

/**
 * Where page point (0, 0) lies in the X window: the pointer is moved to two points and the page's
 * view of each is read. WebKit also sends moves of its own (at the pointer's old place, when the
 * page's layout changes under it), so a pair is taken only when the page saw exactly the step
 * that was made.
 */
async function measurePageOrigin(app, env, windowId) {
  await app.driver.executeScript(
    `window.__seenPointer = null;
     addEventListener("mousemove", (e) => (window.__seenPointer = [e.clientX, e.clientY]), { capture: true });`,
  );
  const seen = () => app.driver.executeScript("return window.__seenPointer");
  // Where the page sees the pointer once it saw it move from where it saw it before.
  const seenAfterMove = async (x, y) => {
    const before = await seen();
    runXdotool(env, ["mousemove", "--window", windowId, String(x), String(y)]);
    return waitFor(async () => {
      const point = await seen();
      return point && (!before || point[0] !== before[0] || point[1] !== before[1]) ? point : null;
    }, 5000, "the page to see the X pointer");
  };
  // Away first: the pointer may rest at the first point already (a shared display), and a move
  // to where it is sends nothing.
  runXdotool(env, ["mousemove", "--window", windowId, "260", "280"]);
  await new Promise((resolve) => setTimeout(resolve, 100));
  for (let attempt = 0; attempt < 10; attempt++) {
    const first = await seenAfterMove(300, 300);
    const second = await seenAfterMove(340, 320);
    if (second[0] - first[0] === 40 && second[1] - first[1] === 20) return { x: 340 - second[0], y: 320 - second[1] };
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error("the page never saw the X pointer move as it was moved");
}

/**
 * Real X input on the app's window: xdotool's commands, where a mousemove takes a point in page
 * pixels (as the page's boxes give them). The page may sit below a title bar or beside a frame in
 * the X window, so the first call moves the pointer and reads where the page saw it.
 */
export async function xdotool(app, ...commands) {
  const env = { ...process.env, DISPLAY: app.xvfb.display };
  const windowId = runXdotool(env, ["search", "--name", "^Orvane$"]).trim().split("\n")[0];
  if (!windowId) throw new Error("the app's X window was not found");
  if (!pageOrigins.has(app)) pageOrigins.set(app, await measurePageOrigin(app, env, windowId));
  const origin = pageOrigins.get(app);
  const args = commands.flatMap((command) =>
    command[0] === "mousemove"
      ? ["mousemove", "--window", windowId, String(Math.round(command[1] + origin.x)), String(Math.round(command[2] + origin.y))]
      : command.map(String),
  );
  runXdotool(env, args);
}

/** The zoom, the view and every window's box (on screen and in canvas units), read at once. */
export function canvasScene(driver) {
  return driver.executeScript(`
    const sidebar = document.querySelector(".sidebar").getBoundingClientRect();
    const topbar = document.querySelector(".topbar").getBoundingClientRect();
    const open = !document.querySelector(".app").classList.contains("sidebar-collapsed");
    const windows = [...document.querySelectorAll(".terminal-window")].map((w) => {
      const r = w.getBoundingClientRect();
      return {
        left: r.left, top: r.top, right: r.right, bottom: r.bottom,
        x: parseFloat(w.style.left), y: parseFloat(w.style.top),
        active: w.classList.contains("active"), file: w.classList.contains("file-window"),
      };
    });
    const area = { left: open ? sidebar.right : 0, top: topbar.bottom, right: innerWidth, bottom: innerHeight };
    const transform = document.querySelector(".canvas-grid").style.transform;
    const scale = Number(/scale\\(([^)]+)\\)/.exec(transform)[1]);
    return { windows, area, scale, transform };`);
}

export const inside = (box, area) =>
  box.left >= area.left - 0.5 && box.top >= area.top - 0.5 && box.right <= area.right + 0.5 && box.bottom <= area.bottom + 0.5;
export const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** The scene once `check` holds for it; on a timeout the error shows the last one. */
export async function waitForScene(driver, check, what) {
  let scene;
  try {
    return await waitFor(async () => ((scene = await canvasScene(driver)), check(scene) ? scene : null), 10000, what);
  } catch (error) {
    throw new Error(`${error.message}; the canvas: ${JSON.stringify(scene)}`);
  }
}

export { By, Key };
