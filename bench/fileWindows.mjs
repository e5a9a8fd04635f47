// File windows in the benchmarks: opened from the tree and timed in the page, and closed.

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const ms = (value) => `${value.toFixed(0)} ms`;

/**
 * Clicks the tree row in the page and polls every frame until each of `conditions` (page
 * expressions over `win`, the new window) holds; the milliseconds to each from the click.
 */
export function openTimed(driver, name, conditions) {
  return driver.executeAsyncScript(
    `const [name, conditions, done] = arguments;
     const row = Array.from(document.querySelectorAll(".tree-name")).find((e) => e.textContent === name);
     const start = performance.now();
     const found = {};
     row.click();
     const check = () => {
       const win = Array.from(document.querySelectorAll(".file-window")).find((w) => w.querySelector(".terminal-title").textContent === name);
       if (win) for (const [key, test] of Object.entries(conditions)) if (!(key in found) && eval(test)) found[key] = performance.now() - start;
       if (Object.keys(found).length === Object.keys(conditions).length) done(found);
       else requestAnimationFrame(check);
     };
     check();`,
    name,
    conditions,
  );
}

export function closeWindow(driver, name) {
  return driver.executeScript(
    `const win = Array.from(document.querySelectorAll(".file-window")).find((w) => w.querySelector(".terminal-title").textContent === arguments[0]);
     win.querySelector(".close-btn").click();`,
    name,
  );
}
