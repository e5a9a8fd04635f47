// The sidebar's tree in the real app on a folder of 50000 entries: the page's longest stall
// while the folder opens (list_dir, the reply, the rows) and while it is scrolled end to end,
// next to the bare list_dir call through the bridge; and how soon a new file shows in an open
// folder after it is made.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "../tests/e2e/harness.mjs";
import { openProject, waitFor } from "../tests/e2e/page.mjs";

const RUNS = Number(process.env.ORVANE_BENCH_RUNS ?? 3);
const ENTRIES = 50000;
const ROW_HEIGHT = 26;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;

/**
 * Clicks the folder's row, waits until its count shows, then scrolls to the end in steps, one per
 * frame; the longest gap between timer and frame ticks over all of it (WebKit has no long-task
 * observer). Closes the folder again at the end.
 */
function openAndScroll(driver, name) {
  return driver.executeAsyncScript(
    `const [name, entries, rowHeight, done] = arguments;
     const start = performance.now();
     let last = start, longest = 0, running = true, opened = 0;
     const note = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; };
     const tick = () => { note(); if (running) setTimeout(tick, 0); };
     const frame = () => { note(); if (running) requestAnimationFrame(frame); };
     setTimeout(tick, 0);
     requestAnimationFrame(frame);
     const row = () => Array.from(document.querySelectorAll(".tree-rows > .tree-row")).find((r) => r.querySelector(".tree-name").textContent === name);
     row().click();
     const view = document.querySelector(".sidebar-tree");
     let step = 0;
     const scroll = () => {
       view.scrollTop = step * rowHeight * 2000;
       view.dispatchEvent(new Event("scroll"));
       if (++step <= entries / 2000) return void requestAnimationFrame(scroll);
       running = false;
       const stall = longest;
       view.scrollTop = 0;
       view.dispatchEvent(new Event("scroll"));
       const close = () => (row() ? (row().click(), done({ longest: stall, opened })) : requestAnimationFrame(close));
       requestAnimationFrame(close);
     };
     const check = () => {
       if (row()?.querySelector(".tree-count")?.textContent === String(entries)) {
         opened = performance.now() - start;
         requestAnimationFrame(scroll);
       } else setTimeout(check, 0);
     };
     check();`,
    name,
    ENTRIES,
    ROW_HEIGHT,
  );
}

function bareListing(driver, folder, brief) {
  return driver.executeAsyncScript(
    `const [path, brief, done] = arguments;
     const start = performance.now();
     window.orvaneBridge.command({ cmd: "list_dir", args: { path, brief } }).then((text) => {
       const got = performance.now();
       JSON.parse(text);
       done({ call: got - start, parse: performance.now() - got, chars: text.length });
     }, (err) => done(String(err)));`,
    folder,
    brief,
  );
}

const dir = mkdtempSync(path.join(tmpdir(), "orvane-bench-tree-"));
mkdirSync(path.join(dir, "big"));
for (let i = 0; i < ENTRIES; i++) writeFileSync(path.join(dir, "big", `module-${String(i).padStart(5, "0")}.ts`), "");
mkdirSync(path.join(dir, "logs"));
const app = await launchApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120000 });
  await openProject(driver, dir);
  await waitFor(() => driver.findElement({ css: ".tree-rows .tree-name" }), 10000, "the tree");

  const runs = [];
  const bare = [];
  const full = [];
  for (let run = 0; run < RUNS; run++) {
    bare.push(await bareListing(driver, path.join(dir, "big"), true));
    full.push(await bareListing(driver, path.join(dir, "big"), false));
    runs.push(await openAndScroll(driver, "big"));
  }
  console.log(`big (${ENTRIES} entries): longest main-thread stall while opening and scrolling to the end ${ms(Math.max(...runs.map((r) => r.longest)))} (goal <= 50 ms; runs: ${runs.map((r) => ms(r.longest)).join(", ")})`);
  console.log(`  click to count shown ${ms(median(runs.map((r) => r.opened)))} (the first run lists afresh, later ones show the kept listing while it is read again)`);
  const listing = (name, calls) =>
    `  ${name}: ${median(calls.map((b) => b.chars))} characters, through the bridge ${ms(median(calls.map((b) => b.call)))}, of which JSON.parse ${ms(median(calls.map((b) => b.parse)))}  [median of ${RUNS}]`;
  console.log(listing("list_dir brief (what the tree asks)", bare));
  console.log(listing("list_dir full", full));

  // A new file in an open folder: from its making to its row.
  await driver.executeScript(`Array.from(document.querySelectorAll(".tree-rows .tree-name")).find((e) => e.textContent === "logs").click();`);
  await waitFor(async () => (await driver.executeScript(`return document.querySelector(".tree-rows .tree-count")?.textContent`)) === "0", 10000, "logs open");
  const delays = [];
  for (let run = 0; run < RUNS; run++) {
    const name = `new-${run}.log`;
    const made = Date.now();
    writeFileSync(path.join(dir, "logs", name), "x");
    await waitFor(() => driver.executeScript(`return Array.from(document.querySelectorAll(".tree-rows .tree-name")).some((e) => e.textContent === arguments[0])`, name), 10000, name);
    delays.push(Date.now() - made);
  }
  console.log(`a new file in an open folder shown after ${ms(median(delays))} (goal <= 500 ms; runs: ${delays.map(ms).join(", ")}; includes WebDriver polling every 50 ms)`);
} finally {
  await app.close();
  rmSync(dir, { recursive: true, force: true });
}
