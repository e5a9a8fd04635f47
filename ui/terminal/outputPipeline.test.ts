import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  IDLE_WRITE_CHARS,
  IDLE_WRITE_MS,
  OUTPUT_CAP,
  ensureOutputListener,
  forgetSessionOutput,
  observeOutput,
  readRecentOutput,
  registerTerminalOutput,
  resetOutputPipeline,
  setOutputPaused,
  setOutputPipelineHooks,
  unregisterTerminalOutput,
  waitForOutputRoom,
  MAX_WRITES_BEHIND,
} from "./outputPipeline";

type Handler = (event: { payload: { id: string; data: string } }) => void;

/** Display frames that run only when the test says so. */
function fakeFrames() {
  let nextHandle = 1;
  const frames = new Map<number, () => void>();
  return {
    requestFrame: (callback: () => void) => {
      frames.set(nextHandle, callback);
      return nextHandle++;
    },
    cancelFrame: (handle: number) => void frames.delete(handle),
    get pending() {
      return frames.size;
    },
    runFrame() {
      const due = [...frames.values()];
      frames.clear();
      for (const callback of due) callback();
    },
  };
}

function fakeTerm() {
  const writes: string[] = [];
  return { writes, write: (data: string) => void writes.push(data) };
}

const ID = "0123456789-session";
let frames: ReturnType<typeof fakeFrames>;
/** The pipeline's clock, moved only by a test. */
let clock: number;
let handler: Handler | null;
let logLines: string[];
let consoleLines: string[];

function emit(id: string, data: string) {
  handler!({ payload: { id, data } });
}

beforeEach(async () => {
  frames = fakeFrames();
  clock = 0;
  handler = null;
  logLines = [];
  consoleLines = [];
  vi.stubGlobal("window", { __addLog: (line: string) => logLines.push(line), __logVerbose: true });
  vi.spyOn(console, "log").mockImplementation((line: string) => void consoleLines.push(line));
  setOutputPipelineHooks({
    requestFrame: frames.requestFrame,
    cancelFrame: frames.cancelFrame,
    now: () => clock,
    listen: async (_event, h) => {
      handler = h as Handler;
      return () => {};
    },
  });
  await ensureOutputListener();
});

afterEach(() => {
  resetOutputPipeline();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

type Step =
  | { emit: string; to?: string }
  | "register"
  | "unregister"
  | "pause"
  | "resume"
  | "frame";

const a100k = "a".repeat(100000);
const b100k = "b".repeat(100000);
const c100k = "c".repeat(100000);

/** Each "register" attaches a new emulator; `writes` lists what each one received. */
const scenarios: { name: string; steps: Step[]; writes: string[][]; framesLeft?: number }[] = [
  {
    name: "output before registration is written on the first frame after it, last 200000 only",
    steps: [{ emit: a100k }, { emit: b100k }, { emit: c100k }, "register", "frame"],
    writes: [[(b100k + c100k).slice(-OUTPUT_CAP)]],
  },
  {
    name: "nothing is written before the frame runs",
    steps: [{ emit: "early" }, "register"],
    writes: [[]],
    framesLeft: 1,
  },
  {
    name: "a paused window given 300000 characters writes the last 200000 in one write when resumed",
    steps: ["register", "pause", { emit: a100k }, { emit: b100k }, { emit: c100k }, "resume", "frame"],
    writes: [[b100k + c100k]],
  },
  {
    name: "a paused window requests no frame",
    steps: ["register", "pause", { emit: "held" }],
    writes: [[]],
    framesLeft: 0,
  },
  {
    name: "several events within one frame make one write in arrival order",
    steps: ["register", { emit: "one " }, { emit: "two " }, { emit: "three" }, "frame"],
    writes: [["one two three"]],
  },
  {
    name: "output after a frame ran requests the next frame",
    steps: ["register", { emit: "first" }, "frame", { emit: "second" }, "frame"],
    writes: [["first", "second"]],
  },
  {
    name: "pausing between the request and the frame holds the output until resumed",
    steps: ["register", { emit: "held" }, "pause", "frame", "resume", { emit: " more" }, "frame"],
    writes: [["held more"]],
  },
  {
    name: "unregistering cancels the pending frame; later output waits for the next emulator",
    steps: ["register", { emit: "lost" }, "unregister", { emit: "kept" }, "frame", "register", "frame"],
    writes: [[], ["kept"]],
  },
  {
    name: "re-registering replaces the emulator and its pending frame",
    steps: ["register", { emit: "old" }, "register", { emit: "new" }, "frame"],
    writes: [[], ["new"]],
  },
  {
    name: "output for another session never reaches this emulator",
    steps: ["register", { emit: "elsewhere", to: "other" }, "frame"],
    writes: [[]],
    framesLeft: 0,
  },
  {
    name: "pausing and resuming a session without an emulator does nothing",
    steps: ["pause", "resume", { emit: "x" }, "register", "frame"],
    writes: [["x"]],
  },
];

describe("writing output to emulators", () => {
  it.each(scenarios)("$name", ({ steps, writes, framesLeft }) => {
    const terms: ReturnType<typeof fakeTerm>[] = [];
    for (const step of steps) {
      if (typeof step === "object") emit(step.to ?? ID, step.emit);
      else if (step === "register") registerTerminalOutput(ID, terms[terms.push(fakeTerm()) - 1]);
      else if (step === "unregister") unregisterTerminalOutput(ID);
      else if (step === "pause") setOutputPaused(ID, true);
      else if (step === "resume") setOutputPaused(ID, false);
      else frames.runFrame();
    }
    expect(terms.map((term) => term.writes)).toEqual(writes);
    if (framesLeft !== undefined) expect(frames.pending).toBe(framesLeft);
  });

  it("says when output arrives for a session without an emulator", () => {
    emit(ID, "x");
    expect(consoleLines).toEqual([`[IPC] Received data for non-existent terminal ${ID}`]);
  });
});

describe("log and console lines", () => {
  it("are not written at all without verbose logging", () => {
    vi.stubGlobal("window", { __addLog: (line: string) => logLines.push(line) });
    emit(ID, "before the window");
    registerTerminalOutput(ID, fakeTerm());
    emit(ID, "ab");
    frames.runFrame();
    expect([logLines, consoleLines]).toEqual([[], []]);
  });

  it("logs each event and each write, and the buffered total before capping", () => {
    registerTerminalOutput(ID, fakeTerm());
    emit(ID, "ab");
    emit(ID, "cde");
    frames.runFrame();
    expect(logLines.slice(0, 2)).toEqual(["IPC_RECV 01234 len=2", "IPC_RECV 01234 len=3"]);
    expect(logLines[2]).toMatch(/5/);
    expect(consoleLines).toEqual([
      `[IPC] Terminal ${ID} buffered 2 bytes (total 2)`,
      `[IPC] Terminal ${ID} buffered 3 bytes (total 5)`,
    ]);
    emit(ID, "z".repeat(OUTPUT_CAP));
    expect(consoleLines.at(-1)).toBe(`[IPC] Terminal ${ID} buffered ${OUTPUT_CAP} bytes (total ${OUTPUT_CAP})`);
    emit(ID, "y");
    expect(consoleLines.at(-1)).toBe(`[IPC] Terminal ${ID} buffered 1 bytes (total ${OUTPUT_CAP + 1})`);
  });
});

describe("output log through events", () => {
  it("logs output of sessions with and without an emulator", () => {
    registerTerminalOutput("A", fakeTerm());
    emit("A", "with\r\n");
    emit("B", "without\r\n");
    expect(readRecentOutput("A").lines).toEqual(["with"]);
    expect(readRecentOutput("B", 0)).toEqual({ lines: ["without"], text: "without" });
    expect(readRecentOutput("C")).toEqual({ lines: [], text: "" });
  });
});

describe("ensureOutputListener", () => {
  it("subscribes once even when two windows ask at the same time", async () => {
    resetOutputPipeline();
    let finishSubscription!: (unsubscribe: () => void) => void;
    const listen = vi.fn(() => new Promise<() => void>((resolve) => (finishSubscription = resolve)));
    setOutputPipelineHooks({ listen });
    const first = ensureOutputListener();
    let secondDone = false;
    const second = ensureOutputListener().then(() => (secondDone = true));
    await second;
    expect(secondDone).toBe(true);
    finishSubscription(() => {});
    await first;
    await ensureOutputListener();
    expect(listen).toHaveBeenCalledTimes(1);
    expect(listen).toHaveBeenCalledWith("terminal:data", expect.any(Function));
  });

  it("does not retry a failed subscription", async () => {
    resetOutputPipeline();
    const listen = vi.fn(() => Promise.reject("no event channel"));
    setOutputPipelineHooks({ listen });
    await expect(ensureOutputListener()).rejects.toBe("no event channel");
    await ensureOutputListener();
    expect(listen).toHaveBeenCalledTimes(1);
  });
});

describe("holding output back until a shown window has room", () => {
  /** An emulator that finishes taking text in only when the test says so. */
  function slowTerm() {
    const done: (() => void)[] = [];
    return { done, write: (_data: string, callback?: () => void) => void (callback && done.push(callback)) };
  }

  const gate = (id: string, data: string) => waitForOutputRoom("terminal:data", { id, data });

  async function resolved(wait: Promise<void> | null) {
    if (!wait) return true;
    let done = false;
    void wait.then(() => (done = true));
    await Promise.resolve();
    await Promise.resolve();
    return done;
  }

  it.each([
    ["fills the buffer up to the cap exactly", OUTPUT_CAP - 10, 10, false],
    ["one character past the cap", OUTPUT_CAP - 10, 11, true],
    ["an empty buffer takes any chunk", 0, OUTPUT_CAP + 1, false],
  ])("%s", (_name, held, incoming, waits) => {
    registerTerminalOutput(ID, slowTerm());
    if (held) emit(ID, "x".repeat(held));
    expect(gate(ID, "y".repeat(incoming)) !== null).toBe(waits);
  });

  it("lets the output in once a frame has written the buffer", async () => {
    registerTerminalOutput(ID, slowTerm());
    emit(ID, "x".repeat(OUTPUT_CAP));
    const wait = gate(ID, "y");
    expect(await resolved(wait)).toBe(false);
    frames.runFrame();
    expect(await resolved(wait)).toBe(true);
  });

  it("waits while the emulator is behind by more than the most writes", async () => {
    const term = slowTerm();
    registerTerminalOutput(ID, term);
    for (let write = 0; write < MAX_WRITES_BEHIND; write++) {
      emit(ID, `write ${write}`);
      frames.runFrame();
      expect(gate(ID, "next")).toBeNull();
    }
    emit(ID, "one too many");
    frames.runFrame();
    const wait = gate(ID, "next");
    expect(await resolved(wait)).toBe(false);
    term.done.shift()!();
    expect(await resolved(wait)).toBe(true);
  });

  it("waits only for the shown window the output is for", async () => {
    registerTerminalOutput(ID, slowTerm());
    registerTerminalOutput("other", slowTerm());
    emit(ID, "x".repeat(OUTPUT_CAP));
    expect(gate("other", "y")).toBeNull();
    expect(gate("no-window", "y")).toBeNull();
    expect(waitForOutputRoom("session:exit", { id: ID, data: "y" })).toBeNull();
  });

  it.each([
    ["held", () => setOutputPaused(ID, true)],
    ["closed", () => unregisterTerminalOutput(ID)],
  ])("stops waiting when the window is %s", async (_name, change) => {
    registerTerminalOutput(ID, slowTerm());
    emit(ID, "x".repeat(OUTPUT_CAP));
    const wait = gate(ID, "y");
    expect(await resolved(wait)).toBe(false);
    change();
    expect(await resolved(wait)).toBe(true);
  });
});

describe("more writes while the emulator keeps up", () => {
  /** An emulator whose writes are parsed when the test says so. */
  function parsingTerm() {
    const writes: string[] = [];
    const parsed: (() => void)[] = [];
    return { writes, parsed, write: (data: string, done?: () => void) => void (writes.push(data), done && parsed.push(done)) };
  }

  it("writes what came while a write was parsed at once, however long the parse took", () => {
    let clock = 1000;
    const now = vi.spyOn(performance, "now").mockImplementation(() => clock);
    const term = parsingTerm();
    registerTerminalOutput(ID, term);
    emit(ID, "first");
    frames.runFrame();
    emit(ID, "second");
    emit(ID, " third");
    clock += 100;
    term.parsed.shift()!();
    now.mockRestore();
    expect(term.writes).toEqual(["first", "second third"]);
    term.parsed.shift()!();
    frames.runFrame();
    expect(term.writes).toEqual(["first", "second third"]);
  });

  it("writes nothing more when nothing came while the write was parsed", () => {
    const term = parsingTerm();
    registerTerminalOutput(ID, term);
    emit(ID, "first");
    frames.runFrame();
    term.parsed.shift()!();
    expect(term.writes).toEqual(["first"]);
    emit(ID, "later");
    expect(term.writes).toEqual(["first"]);
    frames.runFrame();
    expect(term.writes).toEqual(["first", "later"]);
  });

  it.each([
    ["held", () => setOutputPaused(ID, true)],
    ["closed", () => unregisterTerminalOutput(ID)],
  ])("a window %s while its write is parsed is written no more", (_name, change) => {
    const term = parsingTerm();
    registerTerminalOutput(ID, term);
    emit(ID, "first");
    frames.runFrame();
    emit(ID, "second");
    change();
    term.parsed.shift()!();
    expect(term.writes).toEqual(["first"]);
  });

  it("a 50 MB stream of numbered lines arrives whole and in order", async () => {
    // A source that waits for room as the event channel does, an emulator that parses at its
    // own pace, and frames in between, in an order that a fixed seed makes varied.
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const term = parsingTerm();
    registerTerminalOutput(ID, term);
    const lines = 50 * 1024 * 1024 / 64;
    const line = (n: number) => `${String(n).padStart(11, "0")} ${"x".repeat(50)}\r\n`; // 64 characters
    let sent = 0;
    let written = 0;
    let expected = 0;
    let chunk = "";
    let mismatch: string | null = null;
    const check = () => {
      // Compare what has reached the emulator with the stream, line by line, and let it go.
      const text = term.writes.join("");
      term.writes.length = 0;
      written += text.length;
      chunk += text;
      const whole = chunk.length - (chunk.length % 64);
      for (let at = 0; at < whole && mismatch === null; at += 64) {
        if (chunk.slice(at, at + 64) !== line(expected)) mismatch = `line ${expected}: ${chunk.slice(at, at + 64)}`;
        expected++;
      }
      chunk = chunk.slice(whole);
    };
    while (sent < lines) {
      let data = "";
      const count = 1 + Math.floor(random() * 300);
      for (let i = 0; i < count && sent < lines; i++) data += line(sent++);
      const wait = waitForOutputRoom("terminal:data", { id: ID, data });
      let room = wait === null;
      void wait?.then(() => (room = true));
      while (!room) {
        if (random() < 0.5 && term.parsed.length > 0) term.parsed.shift()!();
        else frames.runFrame();
        await Promise.resolve();
      }
      emit(ID, data);
      if (random() < 0.3) frames.runFrame();
      if (random() < 0.5) term.parsed.shift()?.();
      check();
    }
    while (frames.pending > 0 || term.parsed.length > 0) {
      frames.runFrame();
      term.parsed.shift()?.();
    }
    check();
    expect(mismatch).toBeNull();
    expect(expected).toBe(lines);
    expect(written).toBe(lines * 64);
  }, 60000);
});

describe("keeping a flooded emulator fed", () => {
  function parsingTerm() {
    const writes: string[] = [];
    const parsed: (() => void)[] = [];
    return { writes, parsed, write: (data: string, done?: () => void) => void (writes.push(data), done && parsed.push(done)) };
  }
  const gate = (data: string) => waitForOutputRoom("terminal:data", { id: ID, data });

  it.each([
    ["behind by one write takes it and lets the next chunk in", 1, true, true],
    ["behind by one write less than the most takes it and lets the next chunk in", MAX_WRITES_BEHIND - 1, true, true],
    ["behind by the most writes takes it, and is then too far behind for the next chunk", MAX_WRITES_BEHIND, true, false],
    ["behind by more than the most writes does not", MAX_WRITES_BEHIND + 1, false, false],
  ])("a full buffer goes to an emulator that is still parsing: %s", (_name, behind, handedOver, letIn) => {
    const term = parsingTerm();
    registerTerminalOutput(ID, term);
    for (let write = 0; write < behind; write++) {
      emit(ID, `write ${write}`);
      frames.runFrame();
    }
    emit(ID, "x".repeat(OUTPUT_CAP));
    expect(gate("y") === null).toBe(letIn);
    expect(term.writes.at(-1) === "x".repeat(OUTPUT_CAP)).toBe(handedOver);
  });

  it("a full buffer waits for the frame when the emulator has nothing to parse", () => {
    const term = parsingTerm();
    registerTerminalOutput(ID, term);
    emit(ID, "x".repeat(OUTPUT_CAP));
    expect(gate("y")).not.toBeNull();
    expect(term.writes).toEqual([]);
  });

  const earlier = Array.from({ length: MAX_WRITES_BEHIND + 1 }, (_, write) => `write ${write}`);
  it.each([
    ["is written once it is in, in one write, without waiting for a frame", false, [...earlier, "let in with it"]],
    ["is held with its window", true, earlier],
  ])("output let in while the emulator catches up %s", async (_name, hold, writes) => {
    const term = parsingTerm();
    registerTerminalOutput(ID, term);
    for (const chunk of earlier) {
      emit(ID, chunk);
      frames.runFrame();
    }
    const wait = gate("let in");
    expect(wait).not.toBeNull();
    let open = false;
    void wait!.then(() => (open = true));
    for (const done of term.parsed.splice(0)) done();
    await Promise.resolve();
    expect(open).toBe(true);
    if (hold) setOutputPaused(ID, true);
    emit(ID, "let in");
    emit(ID, " with it");
    expect(term.writes).toEqual(earlier);
    await Promise.resolve();
    expect(term.writes).toEqual(writes);
  });
});

describe("output for a window that has been quiet", () => {
  it("is written at once, without waiting for a frame, and then each frame as usual", () => {
    const term = { writes: [] as string[], write: (data: string, done?: () => void) => void (term.writes.push(data), done?.()) };
    registerTerminalOutput(ID, term);
    clock += IDLE_WRITE_MS;
    emit(ID, "a");
    expect([term.writes, frames.pending]).toEqual([["a"], 0]);
    // Busy again: what comes soon after waits for the frame and goes in one write.
    clock += 10;
    emit(ID, "b");
    emit(ID, "c");
    expect([term.writes, frames.pending]).toEqual([["a"], 1]);
    frames.runFrame();
    expect(term.writes).toEqual(["a", "bc"]);
    clock += IDLE_WRITE_MS;
    emit(ID, "d");
    expect(term.writes).toEqual(["a", "bc", "d"]);
  });

  it.each([
    ["just opened", () => {}],
    ["written to a moment ago", () => (emit(ID, "x"), frames.runFrame(), (clock += IDLE_WRITE_MS - 1))],
    ["held", () => ((clock += IDLE_WRITE_MS), setOutputPaused(ID, true))],
  ])("waits for a frame when the window was %s", (_name, before) => {
    const term = fakeTerm();
    registerTerminalOutput(ID, term);
    before();
    const writes = term.writes.length;
    emit(ID, "late");
    expect(term.writes.length).toBe(writes);
  });

  it("waits for a frame with the start of a burst, longer than a key's echo", () => {
    const term = fakeTerm();
    registerTerminalOutput(ID, term);
    clock += IDLE_WRITE_MS;
    emit(ID, "x".repeat(IDLE_WRITE_CHARS + 1));
    emit(ID, "rest");
    expect(term.writes).toEqual([]);
    frames.runFrame();
    expect(term.writes).toEqual(["x".repeat(IDLE_WRITE_CHARS + 1) + "rest"]);
  });

  it("waits while the emulator still parses an earlier write, and follows it", () => {
    const parsed: (() => void)[] = [];
    const writes: string[] = [];
    registerTerminalOutput(ID, { write: (data, done) => void (writes.push(data), done && parsed.push(done)) });
    clock += IDLE_WRITE_MS;
    emit(ID, "first");
    clock += IDLE_WRITE_MS;
    emit(ID, "second");
    expect(writes).toEqual(["first"]);
    parsed.shift()!();
    expect(writes).toEqual(["first", "second"]);
  });
});

describe("output observers", () => {
  it("see every event's raw data, with or without a window, until removed", () => {
    const seen: [string, string][] = [];
    const stop = observeOutput((id, data) => void seen.push([id, data]));
    registerTerminalOutput(ID, fakeTerm());
    emit(ID, "\x1b]0;t\x07a");
    emit("other", "b\x07");
    stop();
    emit(ID, "c");
    expect(seen).toEqual([
      [ID, "\x1b]0;t\x07a"],
      ["other", "b\x07"],
    ]);
  });
});

describe("forgetting a closed session's output", () => {
  it.each([
    ["pending output of a session without a window", [{ emit: "early" }] as Step[]],
    ["the unwritten buffer and pending frame of a shown window", ["register", { emit: "unwritten" }] as Step[]],
    ["the buffer of a held window", ["register", "pause", { emit: "held" }] as Step[]],
  ])("frees %s, and drops later output", (_name, steps) => {
    const term = fakeTerm();
    for (const step of steps) {
      if (typeof step === "object") emit(ID, step.emit);
      else if (step === "register") registerTerminalOutput(ID, term);
      else if (step === "pause") setOutputPaused(ID, true);
    }
    forgetSessionOutput(ID);
    expect(frames.pending).toBe(0);
    emit(ID, "late\r\n");
    const next = fakeTerm();
    registerTerminalOutput(ID, next);
    frames.runFrame();
    expect([term.writes, next.writes]).toEqual([[], []]);
  });

  it("frees the session's log, converted lines and held chunks alike, and logs nothing after", () => {
    emit(ID, "line one\r\n".repeat(3000));
    expect(readRecentOutput(ID).lines).toHaveLength(50);
    emit(ID, "held chunk\r\n");
    forgetSessionOutput(ID);
    expect(readRecentOutput(ID)).toEqual({ lines: [], text: "" });
    emit(ID, "late\r\n");
    expect(readRecentOutput(ID)).toEqual({ lines: [], text: "" });
  });

  it("leaves other sessions alone", () => {
    const other = fakeTerm();
    registerTerminalOutput("other", other);
    emit("other", "kept\r\n");
    emit("no-window", "waiting");
    forgetSessionOutput(ID);
    frames.runFrame();
    const late = fakeTerm();
    registerTerminalOutput("no-window", late);
    frames.runFrame();
    expect([other.writes, late.writes, readRecentOutput("other").lines]).toEqual([["kept\r\n"], ["waiting"], ["kept"]]);
  });

  it("stops the wait for room of output bound for the closed window", async () => {
    registerTerminalOutput(ID, { write: () => {} });
    emit(ID, "x".repeat(OUTPUT_CAP));
    const wait = waitForOutputRoom("terminal:data", { id: ID, data: "y" })!;
    let done = false;
    void wait.then(() => (done = true));
    forgetSessionOutput(ID);
    await Promise.resolve();
    expect(done).toBe(true);
  });

  it("remembers only the newest closed sessions, so the list of them stays bounded", () => {
    for (let i = 0; i <= 1024; i++) forgetSessionOutput(`closed-${i}`);
    emit("closed-0", "first is forgotten\r\n");
    emit("closed-1", "second is still dropped\r\n");
    expect([readRecentOutput("closed-0").lines, readRecentOutput("closed-1").lines]).toEqual([["first is forgotten"], []]);
  });
});
