// File viewer windows in the real app: click in the tree to text shown, for a 1.9 MB log and a
// 199000-character TypeScript file, next to the bare read through the bridge (the ceiling); and
// the page's longest stall while the TypeScript file opens with a terminal printing output, next
// to the same span without a file opening. Videos have a benchmark of their own (video_stream).
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { Key, launchApp } from "../tests/e2e/harness.mjs";
import { closeWindow, median, ms, openTimed } from "./fileWindows.mjs";
import { PROMPT, openProject, terminalCount, typeInto, waitFor, waitForScreen } from "../tests/e2e/page.mjs";

const RUNS = Number(process.env.ORVANE_BENCH_RUNS ?? 3);

function typescriptSource(chars) {
  let out = "";
  for (let i = 0; out.length < chars; i++) {
    out += `// Entry ${i}: keeps a running total and a label.\nexport interface Entry${i} { id: number; label: string; tags: readonly string[] }\n`;
    out += `export function total${i}(items: Entry${i}[], start = ${i}): number {\n  let sum = start;\n  for (const item of items) sum += item.id * 2 + "${i}".length;\n  return sum > 1e6 ? Math.floor(sum / 3) : sum;\n}\n\n`;
  }
  return out.slice(0, chars);
}

function logText(bytes) {
  let out = "";
  for (let i = 0; out.length < bytes; i++) out += `2026-12-15T12:00:${String(i % 60).padStart(2, "0")}Z INFO worker=${i % 7} request ${i} served in ${i % 97} ms\n`;
  return out.slice(0, bytes);
}

const FILES = [
  { name: "service.log", command: "read_file_text", maxBytes: 2000000, shown: `!!win.querySelector("pre.file-text")` },
  { name: "module.ts", command: "read_file_text", maxBytes: 2000000, shown: `!!win.querySelector("pre.file-code code")`, highlighted: `!!win.querySelector("pre.file-code code .hljs-keyword")` },
];

/** The read alone, straight through the bridge. */
function bridgeRead(driver, command, file, maxBytes) {
  return driver.executeAsyncScript(
    `const [cmd, path, maxBytes, done] = arguments;
     const start = performance.now();
     window.orvaneBridge.command({ cmd, args: { path, maxBytes } })
       .then(() => done(performance.now() - start), (err) => done(String(err)));`,
    command,
    file,
    maxBytes,
  );
}

/**
 * The page's longest stall while `name` opens (or, with no name, over `idleMs`), from timer
 * and frame ticks (WebKit has no long-task observer).
 */
function stalls(driver, name, idleMs = 0) {
  return driver.executeAsyncScript(
    `const [name, idleMs, done] = arguments;
     const start = performance.now();
     let last = start;
     let longest = 0;
     let running = true;
     const note = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; };
     const tick = () => { note(); if (running) setTimeout(tick, 0); };
     const frame = () => { note(); if (running) requestAnimationFrame(frame); };
     setTimeout(tick, 0);
     requestAnimationFrame(frame);
     const finish = () => {
       running = false;
       done({ longest, ms: performance.now() - start });
     };
     if (!name) return void setTimeout(finish, idleMs);
     Array.from(document.querySelectorAll(".tree-name")).find((e) => e.textContent === name).click();
     const check = () => {
       const win = Array.from(document.querySelectorAll(".file-window")).find((w) => w.querySelector(".terminal-title").textContent === name);
       // Every piece of the highlighted text in place, then two frames for its layout and paint.
       const code = win?.querySelector("pre.file-code code");
       if (code?.querySelector(".hljs-keyword") && code.textContent.length >= 199000) requestAnimationFrame(() => requestAnimationFrame(finish));
       else setTimeout(check, 0);
     };
     check();`,
    name,
    idleMs,
  );
}

const dir = mkdtempSync(path.join(tmpdir(), "orvane-bench-files-"));
writeFileSync(path.join(dir, "service.log"), logText(1900000));
writeFileSync(path.join(dir, "module.ts"), typescriptSource(199000));
const app = await launchApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120000 });
  await openProject(driver, dir);
  const [terminal] = await terminalCount(driver, 1);
  await waitForScreen(driver, terminal, PROMPT, "the prompt");
  await waitFor(() => driver.findElement({ css: ".tree-name" }), 10000, "the tree");

  for (const file of FILES) {
    const conditions = { shown: file.shown, ...(file.highlighted ? { highlighted: file.highlighted } : {}) };
    const opened = [];
    const reads = [];
    for (let run = 0; run < RUNS; run++) {
      reads.push(await bridgeRead(driver, file.command, path.join(dir, file.name), file.maxBytes));
      opened.push(await openTimed(driver, file.name, conditions));
      await closeWindow(driver, file.name);
    }
    const ceiling = median(reads);
    const shown = median(opened.map((o) => o.shown));
    let line = `${file.name}: click to text shown ${ms(shown)}; ${file.command} alone ${ms(ceiling)}; ratio ${(shown / ceiling).toFixed(2)} (goal <= 1.5)`;
    if (file.highlighted) line += `; click to highlighted ${ms(median(opened.map((o) => o.highlighted)))}`;
    console.log(`${line}  [median of ${RUNS}]`);
  }

  // A terminal keeps printing while the TypeScript file opens.
  await typeInto(driver, terminal, "for i in $(seq 1 100000); do echo \"streaming line $i\"; sleep 0.005; done", Key.ENTER);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const opening = [];
  const idle = [];
  for (let run = 0; run < RUNS; run++) {
    opening.push(await stalls(driver, "module.ts"));
    await closeWindow(driver, "module.ts");
    // The same span with no file opening: the terminal's and the machine's own stalls.
    idle.push(await stalls(driver, null, opening.at(-1).ms));
  }
  const list = (runs) => runs.map((r) => ms(r.longest)).join(", ");
  console.log(`longest main-thread stall while module.ts opens with a terminal printing: ${ms(Math.max(...opening.map((r) => r.longest)))} (goal <= 50 ms; runs: ${list(opening)})`);
  console.log(`  the same spans with the terminal printing and no file opening: ${list(idle)}`);
} finally {
  await app.close();
  rmSync(dir, { recursive: true, force: true });
}
