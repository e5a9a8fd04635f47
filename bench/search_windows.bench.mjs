// The search across windows in the real app with 50 terminals that each printed 10000 lines:
// how soon each keystroke's results show, the page's longest stall meanwhile (while the active
// terminal keeps printing), and how soon a runaway expression is stopped.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { Key, launchApp } from "../tests/e2e/harness.mjs";
import { PROMPT, openProject, terminalCount, typeInto, waitFor, waitForScreen } from "../tests/e2e/page.mjs";

const TERMINALS = Number(process.env.ORVANE_BENCH_TERMINALS ?? 50);
const LINES = 10000;
const RUNS = Number(process.env.ORVANE_BENCH_RUNS ?? 3);
const ms = (value) => `${value.toFixed(0)} ms`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Terminal n's output: numbered lines of ordinary text, one rare marker among the last 2000 (those searched). */
function writeOutput(dir, n) {
  const lines = [];
  for (let i = 0; i < LINES; i++) {
    lines.push(i === LINES - 1000 ? `RARE-MARKER-${n} found here` : `t${n} line ${i}: compiling module ${i % 97} of the project, warnings ${i % 13}`);
  }
  const file = path.join(dir, `out-${n}.txt`);
  writeFileSync(file, lines.join("\n") + "\n");
  return file;
}

/**
 * Types `query` into the search field one character at a time, each once the previous one's
 * results showed; per keystroke, the time to its results. Over all of it, the longest gap
 * between timer and frame ticks (WebKit has no long-task observer), and whether the active
 * terminal's screen changed meanwhile.
 */
function typeQuery(driver, query, regex) {
  return driver.executeAsyncScript(
    `const [query, regex, done] = arguments;
     const panel = document.querySelector(".sidebar-search");
     const input = panel.querySelector(".search-input");
     const toggle = panel.querySelector(".search-toggle[title='Regular expression']");
     if (toggle.getAttribute("aria-pressed") !== String(regex)) toggle.click();
     const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
     const screen = () => document.querySelector(".terminal-window.active .terminal-body").shadowRoot.querySelector(".xterm-rows").textContent;
     const screenBefore = screen();
     let last = performance.now(), longest = 0, running = true;
     const note = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; };
     const tick = () => { note(); if (running) setTimeout(tick, 0); };
     const frame = () => { note(); if (running) requestAnimationFrame(frame); };
     setTimeout(tick, 0);
     requestAnimationFrame(frame);
     const delays = [], tooks = [];
     const typeNext = (length) => {
       if (length > query.length) {
         running = false;
         return done({ delays, tooks, longest, outputArrived: screen() !== screenBefore, groups: Number(panel.dataset.groups ?? 0), message: panel.querySelector(".search-message")?.textContent ?? null });
       }
       const text = query.slice(0, length);
       const start = performance.now();
       setValue.call(input, text);
       input.dispatchEvent(new Event("input", { bubbles: true }));
       const check = () => {
         if (panel.dataset.answered === text) {
           delays.push(performance.now() - start);
           tooks.push(Number(panel.dataset.took ?? 0));
           setTimeout(() => typeNext(length + 1), 30);
         } else if (performance.now() - start > 10000) {
           running = false;
           done({ error: "no answer for " + JSON.stringify(text) + " in 10 s; the panel answers " + JSON.stringify(panel.dataset.answered) + ", says " + JSON.stringify(panel.querySelector(".search-message")?.textContent ?? null) });
         } else setTimeout(check, 0);
       };
       check();
     };
     typeNext(1);`,
    query,
    regex,
  );
}

/** Empties the field and waits until the results are gone. */
function clearQuery(driver) {
  return driver.executeAsyncScript(
    `const done = arguments[0];
     const panel = document.querySelector(".sidebar-search");
     const input = panel.querySelector(".search-input");
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
     input.dispatchEvent(new Event("input", { bubbles: true }));
     const check = () => (panel.dataset.answered === undefined ? done() : setTimeout(check, 0));
     check();`,
  );
}

const dir = mkdtempSync(path.join(tmpdir(), "orvane-bench-search-"));
const files = Array.from({ length: TERMINALS }, (_, n) => writeOutput(dir, n));
writeFileSync(path.join(dir, "runaway.sh"), "for i in $(seq 20); do printf '%040d!\\n' 0 | tr 0 a; done\n");
const app = await launchApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120000 });
  await openProject(driver, dir);
  // Each new terminal shows its prompt before the next one opens: a window that is no longer
  // the active one holds what arrives until it is active again.
  await waitForScreen(driver, (await terminalCount(driver, 1))[0], PROMPT, "prompt 0", 30000);
  for (let n = 1; n < TERMINALS; n++) {
    await driver.actions().keyDown(Key.CONTROL).keyDown(Key.SHIFT).sendKeys(Key.ENTER).keyUp(Key.SHIFT).keyUp(Key.CONTROL).perform();
    await waitForScreen(driver, (await terminalCount(driver, n + 1))[n], PROMPT, `prompt ${n}`, 30000);
  }
  const wins = await terminalCount(driver, TERMINALS);
  for (const [n, win] of wins.entries()) {
    // The first one also prints the lines a runaway expression is tried on.
    await typeInto(driver, win, n === 0 ? `cat ${files[n]}; sh ${path.join(dir, "runaway.sh")}` : `cat ${files[n]}`, Key.ENTER);
  }
  // Every terminal's output is in: the rare markers are all found.
  const all = await waitFor(async () => {
    const result = await typeQuery(driver, "RARE-MARKER-", false);
    return result.groups === TERMINALS ? result : null;
  }, 300000, "every terminal's marker");
  console.log(`${TERMINALS} terminals x ${LINES} lines printed; the search holds each one's last 2000 lines (first full search ${ms(all.delays.at(-1))})`);

  const active = wins.at(-1);
  await driver.executeScript(`[...document.querySelectorAll(".session-row")].at(-1).click();`);
  await typeInto(driver, active, "while :; do echo tick $RANDOM; sleep 0.01; done", Key.ENTER);

  // The page with the output arriving and no search: what the stalls below compare with.
  await clearQuery(driver);
  const baseline = await driver.executeAsyncScript(
    `const done = arguments[0];
     let last = performance.now(), longest = 0, running = true;
     const note = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; };
     const tick = () => { note(); if (running) setTimeout(tick, 0); };
     const frame = () => { note(); if (running) requestAnimationFrame(frame); };
     setTimeout(tick, 0);
     requestAnimationFrame(frame);
     setTimeout(() => { running = false; done(longest); }, 3000);`,
  );
  console.log(`no search, output arriving in the active terminal: longest page stall over 3 s ${ms(baseline)}`);

  const cases = [
    ["plain text, few matches: RARE-MARKER-42", "RARE-MARKER-42", false],
    ["plain text, every line matches: compiling module", "compiling module", false],
    ["regular expression: warnings 1[0-2]$", "warnings 1[0-2]$", true],
  ];
  for (const [name, query, regex] of cases) {
    const runs = [];
    for (let run = 0; run < RUNS; run++) {
      await clearQuery(driver);
      const result = await typeQuery(driver, query, regex);
      if (result.error) throw new Error(result.error);
      runs.push(result);
    }
    const delays = runs.flatMap((r) => r.delays);
    console.log(
      `${name}: keystroke to results median ${ms(median(delays))}, worst ${ms(Math.max(...delays))} (goal <= 50 ms), ` +
        `of which matching in the worker median ${ms(median(runs.flatMap((r) => r.tooks)))}, worst ${ms(Math.max(...runs.flatMap((r) => r.tooks)))}; ` +
        `longest page stall ${ms(Math.max(...runs.map((r) => r.longest)))} (goal <= 50 ms); ` +
        `output kept arriving in the active terminal: ${runs.every((r) => r.outputArrived) ? "yes" : "no"}  [${RUNS} runs of ${query.length} keystrokes]`,
    );
  }

  // A runaway expression on long lines of "a" (printed by the first terminal): the time until the
  // message shows. The first run meets a worker that holds every log; each later one comes right
  // after a stop, while the new worker is still taking the logs in, and so includes that.
  const stops = [];
  const stalls = [];
  for (let run = 0; run < RUNS; run++) {
    await clearQuery(driver);
    const result = await driver.executeAsyncScript(
      `const done = arguments[0];
       const panel = document.querySelector(".sidebar-search");
       const input = panel.querySelector(".search-input");
       const toggle = panel.querySelector(".search-toggle[title='Regular expression']");
       if (toggle.getAttribute("aria-pressed") !== "true") toggle.click();
       let last = performance.now(), longest = 0, running = true;
       const note = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; };
       const tick = () => { note(); if (running) setTimeout(tick, 0); };
       setTimeout(tick, 0);
       const start = performance.now();
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "(a+)+$");
       input.dispatchEvent(new Event("input", { bubbles: true }));
       const check = () => {
         const message = panel.querySelector(".search-message")?.textContent ?? "";
         if (message.includes("stopped")) { running = false; done({ stop: performance.now() - start, longest }); }
         else setTimeout(check, 0);
       };
       check();`,
    );
    stops.push(result.stop);
    stalls.push(result.longest);
  }
  console.log(
    `runaway (a+)+$ on lines of 40 a: message shown after median ${ms(median(stops))}, worst ${ms(Math.max(...stops))} ` +
      `(goal <= 100 ms; the matching is stopped once stuck for 75 ms; runs: ${stops.map(ms).join(", ")}); longest page stall ${ms(Math.max(...stalls))}`,
  );
} finally {
  await app.close();
  rmSync(dir, { recursive: true, force: true });
}
