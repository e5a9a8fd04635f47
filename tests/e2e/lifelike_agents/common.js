// Shared by the lifelike fake agents: the start log, the record of every byte read, the
// process's start time as /proc gives it, and leaving cleanly on any way out.
const fs = require("node:fs");
const path = require("node:path");

const home = process.env.HOME;

// "started|resumed KIND ID DIRECTORY" lines in ~/agents.log, as the older fakes write them.
function report(how, kind, id) {
  fs.appendFileSync(path.join(home, "agents.log"), `${how} ${kind} ${id} ${process.cwd()}\n`);
}

// Every byte the agent reads, appended to ~/agent-input/KIND-PID, so a test can tell whether
// the app typed anything into it.
function recordInput(kind, chunk) {
  const dir = path.join(home, "agent-input");
  fs.mkdirSync(dir, { recursive: true });
  fs.appendFileSync(path.join(dir, `${kind}-${process.pid}`), chunk);
}

// Field 22 of /proc/self/stat: clock ticks after boot, as a decimal string.
function procStart() {
  const stat = fs.readFileSync("/proc/self/stat", "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19];
}

// Runs `cleanup` once, whether the program ends by itself, by a hang-up or by a signal.
function onExit(cleanup) {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    try {
      cleanup();
    } catch {}
  };
  process.on("exit", once);
  for (const signal of ["SIGHUP", "SIGTERM", "SIGINT"]) {
    process.on(signal, () => {
      once();
      process.exit(129);
    });
  }
}

// Reads the terminal like an interactive agent: one read of one character is a key, a read of
// several is a paste, which lands in the prompt without submitting it. Enter on its own submits.
// Calls `submit(text)` for each prompt and `quit()` on Ctrl-C or Ctrl-D.
function promptReader(kind, { submit, quit, echo = true }) {
  let buffer = "";
  process.stdin.on("data", (chunk) => {
    recordInput(kind, chunk);
    const text = chunk.toString("utf8");
    if (text.length > 1) {
      buffer += text.replace(/[\r\n]/g, " ");  // a paste: kept in the prompt as typed
      if (echo) process.stdout.write(text.replace(/[\r\n]/g, " "));
      return;
    }
    if (text === "\x03" || text === "\x04") return quit();
    if (text === "\r" || text === "\n") {
      const line = buffer;
      buffer = "";
      process.stdout.write("\r\n");
      return submit(line.trim());
    }
    if (text === "\x7f") {
      buffer = buffer.slice(0, -1);
      return;
    }
    buffer += text;
    if (echo) process.stdout.write(text);
  });
}

function uuid() {
  return require("node:crypto").randomUUID();
}

module.exports = { home, report, recordInput, procStart, onExit, promptReader, uuid };
