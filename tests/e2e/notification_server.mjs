// A private session bus, and on it (when asked) a notification service that records every call
// and can report a click: ./notification_server.c, compiled on first use.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const source = path.join(here, "notification_server.c");

// The tests' private bus: no service files, so nothing is started on demand.
const BUS_CONFIG = path.join(here, "../tools/session-bus.conf");

/** The server's binary, rebuilt when the source is newer. */
function serverBinary(dir) {
  const binary = path.join(dir, "notification_server");
  if (!existsSync(binary) || statSync(binary).mtimeMs < statSync(source).mtimeMs) {
    const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gio-2.0"], { encoding: "utf8" }).trim().split(/\s+/);
    execFileSync("cc", ["-O1", "-o", binary, source, ...flags]);
  }
  return binary;
}

function lines(stream, onLine) {
  let rest = "";
  stream.on("data", (chunk) => {
    rest += chunk.toString();
    let end;
    while ((end = rest.indexOf("\n")) >= 0) {
      onLine(rest.slice(0, end));
      rest = rest.slice(end + 1);
    }
  });
}

async function until(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/**
 * Starts a private session bus. Returns { address, startServer(), close() }; startServer()
 * resolves with { calls(), notifies(), waitFor(check, ms, what), click(id), stop() } once the
 * service owns its name.
 */
export async function startSessionBus() {
  const dir = mkdtempSync(path.join(tmpdir(), "orvane-bus-"));
  const daemon = spawn("dbus-daemon", [`--config-file=${BUS_CONFIG}`, "--print-address=1", "--nofork"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  let address = "";
  lines(daemon.stdout, (line) => (address ||= line.trim()));
  await until(() => address, 5000, "dbus-daemon's address");
  const servers = [];

  async function startServer() {
    const calls = [];
    let ready = false;
    const server = spawn(serverBinary(dir), [], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
      stdio: ["pipe", "pipe", "inherit"],
    });
    servers.push(server);
    lines(server.stdout, (line) => {
      if (line === "ready") ready = true;
      else if (line.startsWith("{")) calls.push(JSON.parse(line));
    });
    await until(() => ready || server.exitCode !== null, 5000, "the notification service");
    if (!ready) throw new Error("the notification service did not start");
    const service = {
      /** Every Notify and CloseNotification call so far, in order. */
      calls: () => calls.filter((c) => c.call),
      notifies: () => calls.filter((c) => c.call === "Notify"),
      waitFor: (check, timeoutMs, what) => until(() => check(service), timeoutMs, what),
      /** The user clicks notification `id`. */
      async click(id) {
        server.stdin.write(`click ${id}\n`);
        await until(() => calls.some((c) => c.clicked === id), 5000, "the click to go out");
      },
      stop() {
        if (server.exitCode === null) server.kill("SIGTERM");
      },
    };
    return service;
  }

  return {
    address,
    startServer,
    close() {
      for (const server of servers) if (server.exitCode === null) server.kill("SIGTERM");
      daemon.kill("SIGTERM");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
