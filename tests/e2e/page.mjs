// What a person does and sees in the app, in WebDriver terms.
import { By, Key } from "./harness.mjs";

/** A shell prompt at the end of a screen line (rows are padded with spaces). */
export const PROMPT = /[$#][\s\u00a0]*$/m;

export async function waitFor(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await check();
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
  return waitFor(async () => {
    const text = await screenText(driver, win);
    return pattern.test(text) ? text : null;
  }, timeoutMs, what);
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

export { By, Key };
