import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBridge, settle } from "../workspace/fakeBridge";
import type { TerminalRecord, WindowRecord } from "../workspace/types";
import { AgentTracker } from "./agentTracker";

const T0 = 1797335077000;

function terminal(id: string, extra: Partial<TerminalRecord> = {}): TerminalRecord {
  return { id, type: "terminal", sessionId: `s-${id}`, name: id, x: 0, y: 0, width: 520, height: 320, z: 11, ...extra };
}

/**
 * A tracker over a plain window list and per-session output, with the fake bridge; `lookups`
 * answers the three core lookups (each may return a value or a promise).
 */
function setup(responders: Parameters<typeof fakeBridge>[0] = {}, initial: WindowRecord[] = [terminal("w1"), terminal("w2")]) {
  const bridge = fakeBridge(responders);
  const world = {
    windows: initial,
    projectPath: "/p",
    output: new Map<string, string>(),
    reads: [] as [string, number][],
    updates: [] as [string, Record<string, unknown>][],
  };
  let clock = T0;
  const tracker = new AgentTracker({
    invoke: bridge.invoke,
    now: () => clock,
    setInterval: (callback, ms) => setInterval(callback, ms),
    clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    readRecentOutput: (sessionId, count) => {
      world.reads.push([sessionId, count]);
      return { text: world.output.get(sessionId) ?? "" };
    },
    windows: () => world.windows,
    projectPath: () => world.projectPath,
    updateWindow: (id, patch) => {
      world.updates.push([id, patch]);
      world.windows = world.windows.map((w) => (w.id === id ? ({ ...w, ...patch } as WindowRecord) : w));
    },
  });
  const stop = tracker.start();
  const win = (id: string) => world.windows.find((w) => w.id === id) as TerminalRecord | undefined;
  const lookups = () => bridge.calls.filter((c) => c.cmd.startsWith("get_")).map((c) => [c.cmd, c.args]);
  const typed = () => bridge.argsOf("write_session");
  const tick = (ms: number) => vi.advanceTimersByTimeAsync(ms);
  const advanceClock = (ms: number) => (clock += ms);
  return { tracker, bridge, world, win, lookups, typed, tick, stop, advanceClock };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("typed command lines", () => {
  it.each([
    ["codex", "codex"],
    ["claude --resume x", "claude"],
    ["gemini", "gemini"],
  ])("%j tags the window %s at once and makes it pending", async (line, kind) => {
    const t = setup({ get_codex_threads_after: () => [], get_claude_latest_session_after: () => null, get_gemini_latest_session_after: () => null });
    t.tracker.handleTypedCommand("w1", line);
    expect(t.win("w1")!.terminalKind).toBe(kind);
    await t.tick(1500);
    expect(t.lookups()).toHaveLength(1);
  });

  it.each(["codexx", " Codex", "npx claude", "ls -la"])("%j changes nothing and asks the core nothing", async (line) => {
    const t = setup();
    t.tracker.handleTypedCommand("w1", line);
    await t.tick(1500 * 3);
    expect(t.world.updates).toEqual([]);
    expect(t.bridge.calls).toEqual([]);
  });

  it("asks each lookup with the submit time and the project path of the moment ('' with none open)", async () => {
    const t = setup();
    t.tracker.handleTypedCommand("w1", "codex");
    t.advanceClock(7);
    t.tracker.handleTypedCommand("w2", "claude");
    t.world.windows = [...t.world.windows, terminal("w3")];
    t.advanceClock(5);
    t.tracker.handleTypedCommand("w3", "gemini");
    t.world.projectPath = "";
    await t.tick(1500);
    expect(t.lookups()).toEqual([
      ["get_codex_threads_after", { cwd: "", minTsMs: T0, limit: 50 }],
      ["get_claude_latest_session_after", { projectPath: "", minTsMs: T0 + 7 }],
      ["get_gemini_latest_session_after", { projectPath: "", minTsMs: T0 + 12 }],
    ]);
  });

  it("visits searches in submit order; a repeated command keeps the window's place with the new kind and time", async () => {
    const t = setup();
    t.tracker.handleTypedCommand("w1", "claude");
    t.tracker.handleTypedCommand("w2", "gemini");
    t.advanceClock(3000);
    t.tracker.handleTypedCommand("w1", "codex resume abc");
    await t.tick(1500);
    expect(t.lookups()).toEqual([
      ["get_codex_threads_after", { cwd: "/p", minTsMs: T0 + 3000, limit: 50 }],
      ["get_gemini_latest_session_after", { projectPath: "/p", minTsMs: T0 }],
    ]);
  });
});

describe("banner detection", () => {
  it.each([
    ["Codex's banner", ">_ OpenAI Codex (v0.177.3)", "codex"],
    ["model: beats claude", "claude\nmodel: gpt-5", "codex"],
    ["Claude Code's banner", "Claude Code v2.1.347", "claude"],
    ["Gemini's banner", "Gemini CLI v0.61.0", "gemini"],
    ["a plain shell", "$ ls\nsrc", undefined],
  ])("%s tags the window %s, reading 120 lines", async (_, text, kind) => {
    const t = setup();
    t.world.output.set("s-w1", text);
    await t.tick(2000);
    expect(t.win("w1")!.terminalKind).toBe(kind);
    expect(t.world.reads).toEqual([
      ["s-w1", 120],
      ["s-w2", 120],
    ]);
  });

  it("re-applies the kind at every tick, may change it, and never sets an id or starts a search", async () => {
    const t = setup();
    t.world.output.set("s-w1", "Gemini CLI v0.61.0");
    await t.tick(4000);
    t.world.output.set("s-w1", "Claude Code v2.1.347");
    await t.tick(2000);
    expect(t.world.updates).toEqual([
      ["w1", { terminalKind: "gemini" }],
      ["w1", { terminalKind: "gemini" }],
      ["w1", { terminalKind: "claude" }],
    ]);
    await t.tick(1500);
    expect(t.bridge.calls).toEqual([]);
  });

  it("skips file windows, pending windows and identified windows, but re-tags one that only has a kind", async () => {
    const t = setup({}, [
      terminal("pending"),
      terminal("identified", { terminalKind: "claude", resumeSessionId: "abc" }),
      terminal("tagged", { terminalKind: "claude" }),
      { id: "f", type: "file", name: "a.md", path: "/p/a.md", fileKind: "text", x: 0, y: 0, width: 1, height: 1, z: 1 },
    ]);
    for (const id of ["s-pending", "s-identified", "s-tagged"]) t.world.output.set(id, "Gemini CLI");
    t.tracker.handleTypedCommand("pending", "codex");
    t.world.updates = [];
    await t.tick(2000);
    expect(t.world.updates).toEqual([["tagged", { terminalKind: "gemini" }]]);
  });

  it("stops when the tracker is stopped", async () => {
    const t = setup();
    t.world.output.set("s-w1", "Gemini CLI");
    t.stop();
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick(10000);
    expect(t.world.reads).toEqual([]);
    expect(t.bridge.calls).toEqual([]);
  });
});

describe("learning the id from the agent's output", () => {
  it.each([
    ["codex", "Session ID: 3f2a9c1e-77b0-4d2e-9a11-0c5d4e6f7a8b", "3f2a9c1e-77b0-4d2e-9a11-0c5d4e6f7a8b"],
    ["claude", "  SESSION id = ABCDEF12", "ABCDEF12"],
    ["codex", "session_id: 0123abcd", "0123abcd"],
  ])("a %s window showing %j gets %s without asking the core", async (kind, text, id) => {
    const t = setup();
    t.tracker.handleTypedCommand("w1", kind);
    t.world.output.set("s-w1", text);
    await t.tick(1500);
    expect(t.win("w1")!.resumeSessionId).toBe(id);
    expect(t.lookups()).toEqual([]);
    expect(t.world.reads).toContainEqual(["s-w1", 200]);
    await t.tick(1500 * 3);
    expect(t.lookups()).toEqual([]);
  });

  it.each([
    ["too short", "Session ID: 3f2a9c"],
    ["starting with a dash", "Session ID: --------"],
    ["longer than 128 characters", `Session ID: ${"a".repeat(129)}`],
  ])("an id %s is not taken; the core is asked instead", async (_, text) => {
    const t = setup({ get_claude_latest_session_after: () => null });
    t.tracker.handleTypedCommand("w1", "claude");
    t.world.output.set("s-w1", text);
    await t.tick(1500);
    expect(t.win("w1")!.resumeSessionId).toBeUndefined();
    expect(t.lookups()).toHaveLength(1);
  });

  it("Gemini windows are never scanned and never get /status", async () => {
    const t = setup({ get_gemini_latest_session_after: () => null });
    t.tracker.handleTypedCommand("w1", "gemini");
    t.world.output.set("s-w1", "Gemini CLI\nSession ID: 3f2a9c1e-77b0");
    await t.tick(1500 * 2);
    expect(t.world.reads.filter(([, n]) => n === 200)).toEqual([]);
    expect(t.typed()).toEqual([]);
    expect(t.win("w1")!.resumeSessionId).toBeUndefined();
  });
});

describe("/status", () => {
  it.each([
    ["claude", "$ claude", true],
    ["claude", "$ npx something", false],
    ["codex", ">_ OpenAI Codex (v0.177.3)", true],
    ["codex", "$ codex", false],
  ])("a pending %s window showing %j gets it: %s, once per search", async (kind, text, expected) => {
    const t = setup({ get_codex_threads_after: () => [], get_claude_latest_session_after: () => null });
    t.tracker.handleTypedCommand("w1", kind);
    t.world.output.set("s-w1", text);
    await t.tick(1500 * 4);
    expect(t.typed()).toEqual(expected ? [{ id: "s-w1", data: "/status\r" }] : []);
  });

  it("is typed again for a new search in the window, and a failed write is not retried", async () => {
    const t = setup({ get_claude_latest_session_after: () => null, write_session: () => Promise.reject("gone") });
    t.tracker.handleTypedCommand("w1", "claude");
    t.world.output.set("s-w1", "$ claude");
    await t.tick(1500 * 3);
    t.tracker.handleTypedCommand("w1", "claude");
    await t.tick(1500 * 3);
    expect(t.typed()).toHaveLength(2);
  });

  it("is skipped for the whole search once the user typed in the window after the command", async () => {
    const t = setup({ get_claude_latest_session_after: () => null });
    t.tracker.handleTyping("w1");
    t.tracker.handleTypedCommand("w1", "claude");
    t.tracker.handleTyping("w1");
    t.world.output.set("s-w1", "$ claude\nClaude Code v2.1.347");
    await t.tick(1500 * 3);
    expect(t.typed()).toEqual([]);
    // Typing before a new search does not count against it.
    t.tracker.handleTypedCommand("w1", "claude");
    await t.tick(1500);
    expect(t.typed()).toEqual([{ id: "s-w1", data: "/status\r" }]);
  });

  it("typing in another window does not count", async () => {
    const t = setup({ get_codex_threads_after: () => [] });
    t.tracker.handleTypedCommand("w1", "codex");
    t.tracker.handleTyping("w2");
    t.world.output.set("s-w1", "Tip: use /model");
    await t.tick(1500);
    expect(t.typed()).toEqual([{ id: "s-w1", data: "/status\r" }]);
  });
});

describe("learning the id from the core's records", () => {
  it.each([
    ["claude", "get_claude_latest_session_after"],
    ["gemini", "get_gemini_latest_session_after"],
  ])("a %s id is stored and ends the search", async (kind, cmd) => {
    let answer: unknown = null;
    const t = setup({ [cmd]: () => answer });
    t.tracker.handleTypedCommand("w1", kind);
    await t.tick(1500);
    expect(t.win("w1")!.resumeSessionId).toBeUndefined();
    answer = "f0d006a1-8d90-4594-bdd8-845c3e648cab";
    await t.tick(1500);
    expect(t.win("w1")!.resumeSessionId).toBe("f0d006a1-8d90-4594-bdd8-845c3e648cab");
    await t.tick(1500 * 3);
    expect(t.lookups()).toHaveLength(2);
  });

  it.each([
    ["a failure", () => Promise.reject("environment variable not found")],
    ["an empty string", () => ""],
    ["a number", () => 42],
    ["an id unsafe to type", () => "abc; touch ~/PWNED"],
  ])("%s leaves the search pending", async (_, answer) => {
    const t = setup({ get_claude_latest_session_after: answer });
    t.tracker.handleTypedCommand("w1", "claude");
    await t.tick(1500 * 2);
    expect(t.lookups()).toHaveLength(2);
    expect(t.win("w1")!.resumeSessionId).toBeUndefined();
  });

  it("two Claude windows in one project may get the same id", async () => {
    const t = setup({ get_claude_latest_session_after: () => "c-1" });
    t.tracker.handleTypedCommand("w1", "claude");
    t.tracker.handleTypedCommand("w2", "claude");
    await t.tick(1500);
    expect([t.win("w1")!.resumeSessionId, t.win("w2")!.resumeSessionId]).toEqual(["c-1", "c-1"]);
  });
});

describe("Codex threads", () => {
  const threads = (...ids: unknown[]) => ids.map((session_id, i) => ({ session_id, created_at: 1797335160 + i, cwd: "/p" }));

  it("two windows started in the same second get the oldest and the next unclaimed thread", async () => {
    const t = setup({ get_codex_threads_after: () => threads("t-old", "t-new") });
    t.tracker.handleTypedCommand("w1", "codex");
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick(1500);
    expect([t.win("w1")!.resumeSessionId, t.win("w2")!.resumeSessionId]).toEqual(["t-old", "t-new"]);
  });

  it("all threads claimed leaves the search pending until a new one appears", async () => {
    let rows = threads("t-1");
    const t = setup({ get_codex_threads_after: () => rows });
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick(1500);
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick(1500 * 2);
    expect(t.win("w2")!.resumeSessionId).toBeUndefined();
    rows = threads("t-1", "t-2");
    await t.tick(1500);
    expect(t.win("w2")!.resumeSessionId).toBe("t-2");
  });

  it("skips records whose id is unsafe or not a string, without claiming them", async () => {
    const t = setup({ get_codex_threads_after: () => [null, 5, ...threads(7, "$(id)", "", "t-ok")] });
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick(1500);
    expect(t.win("w1")!.resumeSessionId).toBe("t-ok");
  });

  it.each([
    ["a failure", () => Promise.reject("database is locked")],
    ["null", () => null],
    ["an object", () => ({ session_id: "t-1" })],
  ])("%s counts as no threads", async (_, answer) => {
    const t = setup({ get_codex_threads_after: answer });
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick(1500 * 2);
    expect(t.lookups()).toHaveLength(2);
    expect(t.win("w1")!.resumeSessionId).toBeUndefined();
  });

  it("a closed window's search still ends at the next thread, which stays claimed", async () => {
    let rows = threads();
    const t = setup({ get_codex_threads_after: () => rows });
    t.world.output.set("s-w1", "Tip: x\nSession ID: 0123abcd");
    t.tracker.handleTypedCommand("w1", "codex");
    t.world.windows = t.world.windows.filter((w) => w.id !== "w1");
    rows = threads("t-1");
    await t.tick(1500);
    // The output scan needs the window; the id went to no window.
    expect(t.world.reads.filter(([, n]) => n === 200)).toEqual([]);
    expect(t.world.updates).toEqual([["w1", { terminalKind: "codex" }], ["w1", { resumeSessionId: "t-1" }]]);
    expect(t.world.windows.map((w) => w.id)).toEqual(["w2"]);
    rows = threads("t-1", "t-2");
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick(1500 * 2);
    expect(t.win("w2")!.resumeSessionId).toBe("t-2");
    expect(t.lookups()).toHaveLength(2);
  });

  it("an id printed by Codex is not claimed", async () => {
    const t = setup({ get_codex_threads_after: () => threads("0123abcd") });
    t.world.output.set("s-w1", "Session ID: 0123abcd");
    t.tracker.handleTypedCommand("w1", "codex");
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick(1500);
    expect([t.win("w1")!.resumeSessionId, t.win("w2")!.resumeSessionId]).toEqual(["0123abcd", "0123abcd"]);
  });

  it("a restore replaces the claimed threads with the restored Codex windows' ids", async () => {
    const t = setup({ get_codex_threads_after: () => threads("t-1", "t-2", "t-3") });
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick(1500);
    expect(t.win("w1")!.resumeSessionId).toBe("t-1");
    t.tracker.restoredWindows([
      terminal("r1", { terminalKind: "codex", resumeSessionId: "t-2" }),
      terminal("r2", { terminalKind: "claude", resumeSessionId: "t-3" }),
      terminal("r3", { terminalKind: "codex" }),
    ]);
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick(1500);
    // t-1 was forgotten, t-2 belongs to a restored window; t-3 is a Claude id.
    expect(t.win("w2")!.resumeSessionId).toBe("t-1");
  });
});

describe("passes", () => {
  it("make no core call while nothing is pending", async () => {
    const t = setup();
    await t.tick(1500 * 10);
    expect(t.bridge.calls).toEqual([]);
  });

  it("never overlap: ticks while a pass waits for the core are skipped", async () => {
    const replies: ReturnType<typeof deferred<unknown>>[] = [];
    const t = setup({
      get_claude_latest_session_after: () => {
        const reply = deferred<unknown>();
        replies.push(reply);
        return reply.promise;
      },
    });
    t.tracker.handleTypedCommand("w1", "claude");
    t.tracker.handleTypedCommand("w2", "claude");
    await t.tick(1500 * 4);
    expect(t.lookups()).toHaveLength(1);
    replies[0].resolve(null);
    await settle();
    // The same pass goes on with the second window, and only then do ticks count again.
    expect(t.lookups()).toHaveLength(2);
    await t.tick(1500 * 2);
    expect(t.lookups()).toHaveLength(2);
    replies[1].resolve("c-2");
    await t.tick(1500);
    expect(t.lookups()).toHaveLength(3);
    expect(t.win("w2")!.resumeSessionId).toBe("c-2");
  });

  it("drops a reply for a search the user replaced while the core answered", async () => {
    const reply = deferred<unknown>();
    const t = setup({ get_claude_latest_session_after: () => reply.promise, get_codex_threads_after: () => [] });
    t.tracker.handleTypedCommand("w1", "claude");
    await t.tick(1500);
    t.tracker.handleTypedCommand("w1", "codex");
    reply.resolve("c-stale");
    await settle();
    expect(t.win("w1")!.resumeSessionId).toBeUndefined();
    await t.tick(1500);
    expect(t.lookups().map(([cmd]) => cmd)).toEqual(["get_claude_latest_session_after", "get_codex_threads_after"]);
  });

  it("does not claim a thread for a search replaced while the core answered", async () => {
    const first = deferred<unknown>();
    let calls = 0;
    const t = setup({ get_codex_threads_after: () => (++calls === 1 ? first.promise : [{ session_id: "t-1" }]) });
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick(1500);
    t.tracker.handleTypedCommand("w1", "codex");
    first.resolve([{ session_id: "t-1" }]);
    await t.tick(1500);
    expect(t.win("w1")!.resumeSessionId).toBe("t-1");
  });
});
