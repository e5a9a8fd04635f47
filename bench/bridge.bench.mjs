// Bridge round trip (1000 calls from the page) and time from process start to "App mounted".
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { launchApp, startXvfb, makeHome, homeEnv, appBinary } from "../tests/e2e/harness.mjs";

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const fmt = (ms) => `${ms.toFixed(3)} ms`;

async function roundTrips(xvfb) {
  const app = await launchApp({ xvfb });
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    const times = await app.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      (async () => {
        const h = { postMessage: (message) => window.orvaneBridge.command(message) };
        for (let i = 0; i < 50; i++) await h.postMessage({ cmd: "set_fn_hotkey_mode", args: { mode: "off" } });
        // The page clock is coarse (1 ms), so each sample times a group of 20 calls.
        const t = [];
        for (let g = 0; g < 50; g++) {
          const s = performance.now();
          for (let i = 0; i < 20; i++) await h.postMessage({ cmd: "set_fn_hotkey_mode", args: { mode: "off" } });
          t.push((performance.now() - s) / 20);
        }
        return t;
      })().then(done);`);
    times.sort((a, b) => a - b);
    console.log(`bridge round trip over 1000 calls (50 groups of 20): median ${fmt(percentile(times, 50))}, p95 ${fmt(percentile(times, 95))} (goal: median <= 0.5 ms)`);
  } finally {
    await app.close({ keepXvfb: true });
  }
}

function startToMounted(xvfb) {
  const home = makeHome();
  return new Promise((resolve, reject) => {
    const started = performance.now();
    const child = spawn(appBinary, [], { env: { ...process.env, ...homeEnv(home), DISPLAY: xvfb.display }, stdio: ["ignore", "pipe", "ignore"] });
    let out = "";
    const timer = setTimeout(() => { child.kill("SIGKILL"); reject(new Error("no App mounted within 20 s")); }, 20000);
    child.stdout.on("data", (chunk) => {
      out += chunk;
      if (out.includes("[FRONTEND] App mounted")) {
        const elapsed = performance.now() - started;
        clearTimeout(timer);
        child.kill("SIGKILL");
        child.on("exit", () => { rmSync(home, { recursive: true, force: true }); resolve(elapsed); });
      }
    });
  });
}

const xvfb = await startXvfb();
try {
  await roundTrips(xvfb);
  const starts = [];
  for (let i = 0; i < 5; i++) starts.push(await startToMounted(xvfb));
  starts.sort((a, b) => a - b);
  console.log(`process start to "App mounted" (5 runs): median ${fmt(starts[2])}, min ${fmt(starts[0])}, max ${fmt(starts[4])} (goal: <= 600 ms)`);
} finally {
  xvfb.process.kill("SIGTERM");
}
