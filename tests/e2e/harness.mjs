// Starts the real app under Xvfb through WebKit's WebDriver server, each run with its own
// HOME and XDG folders, and collects the app's standard output.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../..");
const require = createRequire(path.join(repoRoot, "ui/package.json"));
const { Builder, By, until, Key, Button } = require("selenium-webdriver");
export { By, until, Key, Button };

export const appBinary = process.env.ORVANE_BINARY ?? path.join(repoRoot, "build/orvane");

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

/** Starts Xvfb on a display it picks itself; resolves with the display name and the process. */
export function startXvfb(screen = "1920x1200x24") {
  return new Promise((resolve, reject) => {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve({ display: `:${text.trim()}`, process: xvfb });
    });
    xvfb.on("error", reject);
    xvfb.on("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

/**
 * Resolves with `promise`'s value, or rejects with "`what` took longer than `ms` ms": a WebDriver
 * request to a browser that has just been killed can go unanswered for good.
 */
export function within(promise, ms, what) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

async function waitForServer(port, deadlineMs) {
  const end = Date.now() + deadlineMs;
  while (Date.now() < end) {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("WebDriver server did not start");
}

/** Every process below `pid`, children first found first. */
export function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      /* exited meanwhile */
    }
  }
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const parent = queue.shift();
    for (const [child, ppid] of parents) if (ppid === parent) (found.push(child), queue.push(child));
  }
  return found;
}

/** Whether `pid` is still in the process table (a zombie is, until its parent reaps it). */
export function processExists(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function killEach(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      /* already gone */
    }
  }
}

/** Whether `pid` still runs; a zombie has finished. */
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat[stat.lastIndexOf(")") + 2] !== "Z";
  } catch {
    return false;
  }
}

/** Waits (up to 10 s) until none of `pids` runs. */
async function waitUntilGone(pids) {
  const end = Date.now() + 10000;
  while (pids.some(running) && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
}

/** The program name of `pid` ("comm"), or null once it is gone. */
export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return null;
  }
}

/** Makes a fresh home with XDG folders under it. */
export function makeHome() {
  const home = mkdtempSync(path.join(tmpdir(), "orvane-e2e-"));
  for (const dir of ["config", "data", "cache", "state", "runtime"]) mkdirSync(path.join(home, dir), { recursive: true });
  return home;
}

export function homeEnv(home) {
  return {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_STATE_HOME: path.join(home, "state"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
  };
}

/**
 * A fresh home whose desktop hands each of `kinds` (MIME types and x-scheme-handler/...) to a
 * fake browser that records what it gets; `opened()` lists what it got, in order.
 */
export function homeWithRecordingBrowser(kinds) {
  const home = makeHome();
  const env = homeEnv(home);
  const record = path.join(home, "opened.txt");
  const handler = path.join(home, "fake-browser.sh");
  const environment = path.join(home, "browser-environment.txt");
  writeFileSync(handler, `#!/bin/sh\nenv > '${environment}'\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(handler, 0o755);
  mkdirSync(path.join(env.XDG_DATA_HOME, "applications"), { recursive: true });
  writeFileSync(
    path.join(env.XDG_DATA_HOME, "applications", "fake-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=${handler} %u\nMimeType=${kinds.join(";")};\n`,
  );
  writeFileSync(path.join(env.XDG_CONFIG_HOME, "mimeapps.list"), `[Default Applications]\n${kinds.map((k) => `${k}=fake-browser.desktop`).join("\n")}\n`);
  return {
    home,
    opened: () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []),
    /** The environment the browser was last started with, one `NAME=value` a line. */
    environment: () => (existsSync(environment) ? readFileSync(environment, "utf8").split("\n") : []),
  };
}

/**
 * Launches the app. Options: home (reused across launches to test persistence), binary, args
 * (its command line), cwd (its working directory), env.
 * Returns { driver, output(), waitForOutput(text), home, close() }.
 */
export async function launchApp(options = {}) {
  const xvfb = options.xvfb ?? (await startXvfb());
  const home = options.home ?? makeHome();
  const port = await freePort();
  const env = {
    ...process.env,
    ...homeEnv(home),
    DISPLAY: xvfb.display,
    ORVANE_AUTOMATION: "1",
    SHELL: "/bin/bash",
    // The tests read the screen from the DOM renderer's rows; the renderer test asks for others.
    ORVANE_RENDERER: "dom",
    ...(options.env ?? {}),
  };
  delete env.WAYLAND_DISPLAY;
  let output = "";
  const collect = (stream) => stream.on("data", (chunk) => (output += chunk.toString()));
  // Attached: the app runs on its own with its inspector open, and the WebDriver server connects
  // to it, so that a new session can drive the same app after the page's process was lost.
  let appProcess = null;
  let serverArgs = [`--port=${port}`];
  if (options.attached) {
    const inspector = `127.0.0.1:${await freePort()}`;
    appProcess = spawn(options.binary ?? appBinary, options.args ?? [], {
      env: { ...env, WEBKIT_INSPECTOR_SERVER: inspector },
      cwd: options.cwd,
      stdio: ["ignore", "pipe", "pipe"],
    });
    collect(appProcess.stdout);
    collect(appProcess.stderr);
    serverArgs = [...serverArgs, `--target=${inspector}`];
  }
  // The driver starts the app in its own working directory.
  const server = spawn("WebKitWebDriver", serverArgs, { env, cwd: options.cwd, stdio: ["ignore", "pipe", "pipe"] });
  collect(server.stdout);
  collect(server.stderr);
  await waitForServer(port, 10000);
  const capabilities = options.attached
    ? { browserName: "orvane" }
    : { browserName: "orvane", "webkitgtk:browserOptions": { binary: options.binary ?? appBinary, args: options.args ?? [] } };
  const newSession = async () => {
    // An attached app may not have opened its inspector yet.
    for (let tries = 0; ; tries++) {
      try {
        return await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
      } catch (error) {
        if (!options.attached || tries >= 100) throw error;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  };
  const started = Date.now();
  let driver;
  try {
    driver = await within(newSession(), 60000, "starting the app through WebDriver");
  } catch (error) {
    // Nothing of this launch may outlive it: the server, and the app it may have started.
    killEach([...descendants(server.pid), ...(appProcess ? [appProcess.pid] : [])]);
    server.kill("SIGKILL");
    throw new Error(`${error.message}; its output was:\n${output.slice(-2000)}`);
  }
  const app = {
    driver,
    home,
    xvfb,
    startedAt: started,
    output: () => output,
    /** The app's own process; null when it is not running. */
    appPid() {
      if (appProcess) return appProcess.exitCode === null && appProcess.signalCode === null ? appProcess.pid : null;
      return descendants(server.pid).find((pid) => processName(pid) === "orvane") ?? null;
    },
    /** A new WebDriver session on the same attached app, after the old one was lost. */
    async reconnect() {
      await app.driver.quit().catch(() => {});
      app.driver = await newSession();
      return app.driver;
    },
    /** The app's children named `name` (the name is cut to 15 characters, as the system does). */
    childrenNamed(name) {
      const pid = app.appPid();
      return pid === null ? [] : descendants(pid).filter((child) => processName(child) === name.slice(0, 15));
    },
    async waitForOutput(text, timeoutMs = 10000) {
      const end = Date.now() + timeoutMs;
      while (Date.now() < end) {
        if (output.includes(text)) return;
        await new Promise((r) => setTimeout(r, 25));
      }
      throw new Error(`app output never showed ${JSON.stringify(text)}; it was:\n${output.slice(-2000)}`);
    },
    /**
     * Calls a core command from the page; resolves {ok} or {err}. The reply's JSON text is
     * parsed here: a page object handed back through the driver loses its key order.
     */
    async invoke(cmd, args = {}) {
      const { text, err } = await app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.orvaneBridge.command({ cmd: arguments[0], args: arguments[1] })
           .then((text) => done({ text }), (err) => done({ err: typeof err === "string" ? err : String(err && err.message || err) }));`,
        cmd,
        args,
      );
      return err === undefined ? { ok: JSON.parse(text) } : { err };
    },
    async close({ keepHome = false, keepXvfb = false } = {}) {
      // Taken while the app still runs: once it quits, its shells belong to init and would be
      // missed, yet they still write into HOME as they exit (a shell saves its history).
      const processes = () => [
        ...descendants(server.pid),
        ...(appProcess && app.appPid() !== null ? [appProcess.pid, ...descendants(appProcess.pid)] : []),
      ];
      const before = processes();
      try {
        await within(app.driver.quit(), 15000, "ending the WebDriver session");
      } catch {
        /* the app may already be gone, and the server may not have noticed */
      }
      // The app and its shells must not outlive the test, even when the driver could not stop them.
      const leftovers = [...new Set([...before, ...processes()])];
      const serverExited = new Promise((r) => (server.exitCode !== null ? r() : server.on("exit", r)));
      server.kill("SIGTERM");
      await within(serverExited, 5000, "the WebDriver server's exit").catch(() => {
        server.kill("SIGKILL");
        return serverExited;
      });
      killEach(leftovers);
      await waitUntilGone(leftovers);
      if (!keepXvfb && !options.xvfb) xvfb.process.kill("SIGTERM");
      if (!keepHome && !options.home) rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
  return app;
}
