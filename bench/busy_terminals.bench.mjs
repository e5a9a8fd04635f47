// Sixteen busy terminals: the web process's memory per idle terminal, its share of one core while
// each of the 16 prints about 200 KB/s, and its memory once they have all closed again. Run once
// with the per-chunk debug log lines on (how every chunk was logged before they became
// optional) and once as the app normally runs.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, Key, launchApp, repoRoot } from "../tests/e2e/harness.mjs";
import { PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen } from "../tests/e2e/page.mjs";
import { rssMb, sleep } from "./processMemory.mjs";

const TERMINALS = 16;
const SETTLE_MS = 10000;
const BUSY_MS = Number(process.env.ORVANE_BENCH_BUSY_S ?? 20) * 1000;
const stream = path.join(repoRoot, "tests/soak/stream.sh");
// Clock ticks per second of /proc's CPU times; 100 on every Linux this runs on.
const TICKS = 100;

/** CPU seconds the process has used so far (user and system). */
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / TICKS;
}

async function windowCount(driver, n) {
  return waitFor(async () => {
    const wins = await terminalWindows(driver);
    return wins.length === n ? wins : null;
  }, 30000, `${n} terminal windows`);
}

async function measure(env) {
  const project = mkdtempSync(path.join(tmpdir(), "orvane-bench-"));
  const app = await launchApp({ env });
  try {
    const { driver } = app;
    await openProject(driver, project);
    const [first] = await windowCount(driver, 1);
    await waitForScreen(driver, first, PROMPT, "the first prompt", 30000);
    await (await first.findElement(By.css(".close-btn"))).click();
    await windowCount(driver, 0);
    await sleep(SETTLE_MS);
    const web = app.childrenNamed("WebKitWebProcess")[0];
    const start = rssMb(web);

    const plus = await driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"));
    // Each new terminal shows its prompt before the next one opens: a window that is no longer
    // the active one holds what arrives until it is active again.
    for (let n = 1; n <= TERMINALS; n++) {
      await plus.click();
      await waitForScreen(driver, (await windowCount(driver, n))[n - 1], PROMPT, "a prompt", 30000);
    }
    const wins = await windowCount(driver, TERMINALS);
    await sleep(SETTLE_MS);
    const idle = rssMb(web);

    const rows = await driver.findElements(By.css(".session-row"));
    for (const [index, win] of wins.entries()) {
      // The list may be taller than its part of the sidebar: the row is scrolled to first.
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest' })", rows[index]);
      await rows[index].click();
      await typeInto(driver, win, `bash ${stream}`, Key.ENTER);
    }
    await sleep(3000);
    const cpuBefore = cpuSeconds(web);
    const coreBefore = cpuSeconds(app.appPid());
    await sleep(BUSY_MS);
    const webShare = (cpuSeconds(web) - cpuBefore) / (BUSY_MS / 1000);
    const coreShare = (cpuSeconds(app.appPid()) - coreBefore) / (BUSY_MS / 1000);
    const busy = rssMb(web);

    for (const win of await terminalWindows(driver)) await (await win.findElement(By.css(".close-btn"))).click();
    await windowCount(driver, 0);
    await sleep(SETTLE_MS);
    const closed = rssMb(web);
    return { start, idle, busy, closed, webShare, coreShare };
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
}

for (const [label, env] of [
  ["with the per-chunk debug log lines", { ORVANE_LOG: "debug" }],
  ["as the app normally runs", {}],
]) {
  const m = await measure(env);
  console.log(`${TERMINALS} terminals ${label}:`);
  console.log(`  web process at the start ${m.start.toFixed(0)} MB; each idle terminal ${((m.idle - m.start) / TERMINALS).toFixed(2)} MB (goal <= 1.5 MB)`);
  console.log(`  while each prints about 200 KB/s: web process ${(m.webShare * 100).toFixed(0)} % of one core (goal <= 50 %), app process ${(m.coreShare * 100).toFixed(0)} %; web process ${m.busy.toFixed(0)} MB`);
  console.log(`  after all ${TERMINALS} have closed: ${m.closed.toFixed(0)} MB, ${(m.closed - m.start).toFixed(0)} MB from the start (goal within 50 MB)`);
}
