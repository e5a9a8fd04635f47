// All-day use in ten minutes: 16 terminals each printing about 200 KB/s while windows are moved,
// created and closed and markers are typed into random terminals. Samples the app (core) and web
// process every 30 s and prints the figures with their goals; exits non-zero when a goal is missed.
// SOAK_MINUTES (default 10) sets the length.
import { existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key, launchApp } from "../e2e/harness.mjs";
import { PROMPT, openProject, screenText, terminalWindows, typeInto, waitFor, waitForScreen } from "../e2e/page.mjs";

const MINUTES = Number(process.env.SOAK_MINUTES ?? 10);
const TERMINALS = 16;
const SAMPLE_MS = 30000;
// Long enough for idle worker threads to retire (GLib stops them after 15 s unused).
const SETTLE_MS = 20000;
const MARKER_EVERY_MS = 6000;
const stream = path.join(path.dirname(fileURLToPath(import.meta.url)), "stream.sh");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const status = (pid, key) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`${key}:\\s+(\\d+)`))[1]);
const descriptorTargets = (pid) =>
  readdirSync(`/proc/${pid}/fd`).map((fd) => {
    try {
      return readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      return "?";
    }
  });
const measure = (pid) => ({
  rssMb: status(pid, "VmRSS") / 1024,
  fds: readdirSync(`/proc/${pid}/fd`).length,
  threads: status(pid, "Threads"),
});

const project = mkdtempSync(path.join(tmpdir(), "orvane-soak-"));
const acks = path.join(project, "acks.txt");
const acked = (marker) => existsSync(acks) && readFileSync(acks, "utf8").includes(` ${marker}\n`);
// Order checks read the per-chunk log lines, which only verbose logging writes.
const app = await launchApp({ env: { ORVANE_LOG: "debug" } });
const { driver } = app;
const failures = [];
const goal = (ok, text) => {
  console.log(`${ok ? "met   " : "MISSED"} ${text}`);
  if (!ok) failures.push(text);
};

/** Page script: opens a terminal with "+ Terminal", waits for its prompt, closes it and waits until it is gone. */
const CREATE_AND_CLOSE = `
  const done = arguments[arguments.length - 1];
  const windows = () => document.querySelectorAll(".terminal-window");
  const until = (condition, what) => new Promise((resolve, reject) => {
    const end = Date.now() + 30000;
    const check = () => (condition() ? resolve() : Date.now() > end ? reject(new Error("timed out waiting for " + what)) : setTimeout(check, 20));
    check();
  });
  const before = windows().length;
  [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "+ Terminal").click();
  let added;
  until(() => windows().length === before + 1, "the new window")
    .then(() => {
      added = windows()[before];
      const rows = () => added.querySelector(".terminal-body").shadowRoot?.querySelector(".xterm-rows")?.textContent ?? "";
      return until(() => /[$#]/.test(rows()), "its prompt");
    })
    .then(() => {
      added.querySelector(".close-btn").click();
      return until(() => windows().length === before, "the window to close");
    })
    .then(() => done(true), (error) => done(String(error)));`;

async function windowCount(n) {
  return waitFor(async () => {
    const wins = await terminalWindows(driver);
    return wins.length === n ? wins : null;
  }, 30000, `${n} terminal windows`);
}

/** Makes the window at `index` the active one through its row in the sessions list (windows overlap). */
async function activate(index) {
  const rows = await driver.findElements(By.css(".session-row"));
  await rows[index].click();
}

try {
  await app.waitForOutput("[FRONTEND] App mounted");
  const core = app.appPid();
  const web = app.childrenNamed("WebKitWebProcess")[0];

  // The starting point is the open project with no window, once the app has settled: the web
  // view opens its own memory monitor's files and thread lazily, after the page first loads.
  await openProject(driver, project);
  const [opened] = await windowCount(1);
  await waitForScreen(driver, opened, PROMPT, "the first prompt", 30000);
  await (await opened.findElement(By.css(".close-btn"))).click();
  await windowCount(0);
  await sleep(SETTLE_MS);
  const before = { core: measure(core), web: measure(web) };
  const descriptorsBefore = descriptorTargets(core);

  const plus = await driver.findElement(By.xpath("//button[normalize-space()='+ Terminal']"));
  for (let n = 1; n <= TERMINALS; n++) {
    await plus.click();
    await windowCount(n);
  }
  const wins = await windowCount(TERMINALS);
  for (const [index, win] of wins.entries()) {
    await activate(index);
    await waitForScreen(driver, win, PROMPT, "a prompt", 30000);
    await typeInto(driver, win, `SOAK_ACKS=${acks} bash ${stream}`, Key.ENTER);
  }
  console.log(`${TERMINALS} terminals streaming; soak for ${MINUTES} min`);
  await driver.manage().setTimeouts({ script: 120000 });

  let cycles = 0;
  let moves = 0;
  const markers = { typed: 0, echoed: 0, missed: [] };
  const samples = [];
  const sample = () => {
    const s = { t: (Date.now() - started) / 1000, core: measure(core), web: measure(web) };
    samples.push(s);
    const f = (m) => `${m.rssMb.toFixed(0)} MB, ${m.fds} fds, ${m.threads} threads`;
    console.log(`t=${s.t.toFixed(0)} s  core ${f(s.core)}  web ${f(s.web)}  (${cycles} cycles, ${markers.echoed}/${markers.typed} markers)`);
  };
  const started = Date.now();
  const end = started + MINUTES * 60000;
  sample();
  let nextSample = started + SAMPLE_MS;
  let nextMarker = started + MARKER_EVERY_MS;
  while (Date.now() < end) {
    if (Date.now() >= nextSample) {
      sample();
      nextSample += SAMPLE_MS;
    }
    if (Date.now() >= nextMarker) {
      const index = Math.floor(Math.random() * wins.length);
      const win = wins[index];
      const marker = `MARK-${++markers.typed}-${Math.floor(Math.random() * 1e6)}`;
      await activate(index);
      await typeInto(driver, win, marker, Key.ENTER);
      try {
        await waitForScreen(driver, win, new RegExp(`^ACK ${marker}\\s*$`, "m"), marker, 30000);
        markers.echoed++;
      } catch {
        markers.missed.push(marker);
        const rows = (await screenText(driver, win)).split("\n").map((r) => r.trimEnd()).filter(Boolean);
        const shell = acked(marker) ? "its stream answered it" : "its stream never read it";
        console.log(`${marker} not answered on screen (${shell}); its last rows: ${JSON.stringify(rows.slice(-4))}`);
      }
      await typeInto(driver, win, Key.ENTER); // the stream goes on
      // Counted from the answer: on a busy machine a marker can take longer than the interval.
      nextMarker = Date.now() + MARKER_EVERY_MS;
      continue;
    }
    // A create/close cycle runs inside the page (driving it click by click through WebDriver is
    // too slow on a busy machine to reach the count); every few cycles a window is dragged.
    const cycled = await driver.executeAsyncScript(CREATE_AND_CLOSE);
    if (cycled !== true) throw new Error(`create/close cycle ${cycles + 1}: ${cycled}`);
    cycles++;
    if (cycles % 4 !== 0) continue;
    const header = await wins[Math.floor(Math.random() * wins.length)].findElement(By.css(".terminal-header"));
    const { width } = await header.getRect();
    await driver
      .actions()
      .move({ origin: header, x: Math.round(-width / 2) + 8, y: 0 })
      .press()
      .move({ origin: "pointer", x: Math.round(Math.random() * 40 - 20), y: Math.round(Math.random() * 30 - 15), duration: 200 })
      .release()
      .perform()
      .catch(() => {}); // the point may be covered by another window's edge
    moves++;
  }
  sample();

  // No output lost in the active window: once it shows its held output, every later chunk the
  // page receives for it is written to its emulator.
  const checked = wins[0];
  await activate(0);
  const from = app.output().length;
  await sleep(15000);
  await typeInto(driver, checked, "stop", Key.ENTER);
  await typeInto(driver, checked, "echo STREAM-$((6*7))-STOPPED", Key.ENTER);
  await waitForScreen(driver, checked, /^STREAM-42-STOPPED\s*$/m, "the checked stream to stop", 30000);
  await sleep(2000);
  const log = app.output().slice(from).split("\n");
  // The checked window is the one still writing at the end; a window that was active before it
  // may have written once more before it was held.
  const flushes = log.map((line) => line.match(/\[FRONTEND\] FLUSH (\S+) wrote/)?.[1] ?? null);
  const id = flushes.findLast((flushed) => flushed !== null);
  const firstFlush = flushes.indexOf(id);
  let received = 0;
  let written = 0;
  for (const line of log.slice(firstFlush + 1)) {
    const recv = line.match(/\[FRONTEND\] IPC_RECV (\S+) len=(\d+)/);
    if (recv && recv[1] === id) received += Number(recv[2]);
    const flush = line.match(/\[FRONTEND\] FLUSH (\S+) wrote (\d+) chars/);
    if (flush && flush[1] === id) written += Number(flush[2]);
  }

  // Close every window: descriptors and threads go back to what they were before any existed.
  for (let left = TERMINALS; left > 0; left--) {
    await activate(0); // raised above the others, so its close button can be pressed
    const [first] = await windowCount(left);
    await (await first.findElement(By.css(".close-btn"))).click();
    await windowCount(left - 1);
  }
  await sleep(SETTLE_MS);
  const after = { core: measure(core), web: measure(web) };

  console.log("\n== figures");
  console.log(`${cycles} create/close cycles, ${moves} moves, ${markers.typed} markers typed, ${markers.echoed} echoed`);
  const half = samples.filter((s) => s.t >= samples.at(-1).t - 300);
  // The web process's memory is a saw-tooth of its garbage collector (hundreds of MB), so its
  // two end points can differ by chance; growth is judged by the lowest sample of each half of
  // the span, a floor that only a leak raises. The end points are printed too.
  const middle = half[0].t + (half.at(-1).t - half[0].t) / 2;
  const floor = (part, proc) => Math.min(...part.map((s) => s[proc].rssMb));
  for (const proc of ["core", "web"]) {
    const growth = floor(half.filter((s) => s.t > middle), proc) - floor(half.filter((s) => s.t <= middle), proc);
    const ends = half.at(-1)[proc].rssMb - half[0][proc].rssMb;
    goal(growth < 20, `${proc} resident memory growth over the last ${(half.at(-1).t - half[0].t).toFixed(0)} s: floor ${growth.toFixed(1)} MB, end points ${ends.toFixed(1)} MB (goal < 20 MB); whole run ${samples[0][proc].rssMb.toFixed(0)} -> ${samples.at(-1)[proc].rssMb.toFixed(0)} MB`);
  }
  const extra = descriptorTargets(core).filter((target) => {
    const at = descriptorsBefore.indexOf(target);
    if (at < 0) return true;
    descriptorsBefore.splice(at, 1);
    return false;
  });
  if (extra.length) console.log(`core descriptors that were not open before: ${extra.join(", ")}`);
  goal(after.core.fds === before.core.fds, `core descriptors after every window closed: ${after.core.fds} (before any window: ${before.core.fds})`);
  goal(after.core.threads === before.core.threads, `core threads after every window closed: ${after.core.threads} (before any window: ${before.core.threads})`);
  console.log(`web process after every window closed: ${after.web.fds} fds, ${after.web.threads} threads (before any window: ${before.web.fds} fds, ${before.web.threads} threads)`);
  goal(cycles >= 200, `create/close cycles: ${cycles} (goal >= 200)`);
  goal(markers.echoed === markers.typed, `markers echoed: ${markers.echoed} of ${markers.typed}${markers.missed.length ? ` (missed ${markers.missed.join(", ")})` : ""}`);
  goal(received > 0 && received === written, `active window ${id}: ${received} characters received, ${written} written to its emulator`);
} catch (error) {
  console.error(error);
  // The app's last lines, without the per-chunk ones.
  console.error(app.output().split("\n").filter((l) => !/IPC_RECV|FLUSH|\[IPC\]|output \d+ bytes/.test(l)).slice(-40).join("\n"));
  failures.push(String(error));
} finally {
  await app.close();
  rmSync(project, { recursive: true, force: true });
}
process.exit(failures.length === 0 ? 0 : 1);
