// The cost of tracking agent states for 50 idle agent windows: each window's output goes
// through the bell and escape scanner and the state store, as in the page. An idle agent still
// redraws now and then (a status line, a title), so every window gets a small redraw twice a
// second. Reports the CPU share of one core over the run, and the cost per chunk.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const WINDOWS = 50;
const SECONDS = Number(process.env.ORVANE_BENCH_SECONDS ?? 10);
const REDRAWS_PER_SECOND = 2;
const ui = path.join(path.dirname(fileURLToPath(import.meta.url)), "../ui");
const ts = createRequire(path.join(ui, "package.json"))("typescript");

/** One of the page's modules (each imports only types), as JavaScript for Node. */
async function pageModule(file) {
  const source = readFileSync(path.join(ui, file), "utf8");
  const { outputText } = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  });
  return import("data:text/javascript;base64," + Buffer.from(outputText).toString("base64"));
}
const { AgentStates } = await pageModule("agents/agentState.ts");
const { BellScanner } = await pageModule("terminal/bellScanner.ts");
const { KittyParts, parseNotificationEscape } = await pageModule("terminal/notificationEscapes.ts");

const store = new AgentStates({
  now: () => Date.now(),
  setTimer: (callback, ms) => setTimeout(callback, ms),
  clearTimer: (handle) => clearTimeout(handle),
  isAgent: () => true,
  isLookedAt: () => false,
});
const windows = Array.from({ length: WINDOWS }, (_, i) => {
  const id = `w${i}`;
  const kitty = new KittyParts();
  const scanner = new BellScanner((payload) => {
    const signal = parseNotificationEscape(payload, kitty);
    if (signal) store.note(id, signal);
  });
  return { id, scanner };
});
// A typical idle redraw: save cursor, move, dim colour, a status line, a title update, restore.
const redraw = (n) => `\x1b7\x1b[40;1H\x1b[2m? for shortcuts · ${n} · ctx 42%\x1b[0m\x1b]0;✳ agent\x07\x1b8`;

function feed(n) {
  for (const { id, scanner } of windows) {
    const bell = scanner.scan(redraw(n));
    store.note(id, { kind: "output", bell });
  }
}

// Per chunk, in a tight loop.
const loops = 2000;
let start = process.hrtime.bigint();
for (let n = 0; n < loops; n++) feed(n);
const perChunkUs = Number(process.hrtime.bigint() - start) / 1000 / (loops * WINDOWS);

// Over real time, at the idle rate.
const cpuBefore = process.cpuUsage();
start = process.hrtime.bigint();
let n = 0;
await new Promise((resolve) => {
  const timer = setInterval(() => {
    feed(n++);
    if (n >= SECONDS * REDRAWS_PER_SECOND) {
      clearInterval(timer);
      resolve();
    }
  }, 1000 / REDRAWS_PER_SECOND);
});
const wallUs = Number(process.hrtime.bigint() - start) / 1000;
const cpu = process.cpuUsage(cpuBefore);
const share = ((cpu.user + cpu.system) / wallUs) * 100;
const projected = ((perChunkUs * WINDOWS * REDRAWS_PER_SECOND) / 1e6) * 100;

console.log(`${WINDOWS} idle agent windows, ${REDRAWS_PER_SECOND} redraws a second each, ${SECONDS} s`);
console.log(`per chunk: ${perChunkUs.toFixed(2)} µs (scanner and state store)`);
console.log(`tracking cost: ${projected.toFixed(3)} % of one core (chunks × cost per chunk)`);
console.log(`process CPU over the run: ${share.toFixed(3)} % of one core (Node's own timers included; goal ≤ 1 %)`);
