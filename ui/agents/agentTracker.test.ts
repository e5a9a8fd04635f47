import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBridge, settle } from "../workspace/fakeBridge";
import type { TerminalRecord, WindowRecord } from "../workspace/types";
import { AgentTracker, COMMAND_GRACE_MS } from "./agentTracker";

const T0 = 1797335077000;
const POLL = 1500;
const C1 = "3d6c9c0d-6900-4efd-89a7-c91148186f89";
const C2 = "94d76f4b-8b98-48e2-b22e-99eb2c41d0a7";

function terminal(id: string, extra: Partial<TerminalRecord> = {}): TerminalRecord {
  return { id, type: "terminal", sessionId: `s-${id}`, name: id, x: 0, y: 0, width: 520, height: 320, z: 11, ...extra };
}

type Responders = NonNullable<Parameters<typeof fakeBridge>[0]>;
const bridges: ReturnType<typeof fakeBridge>[] = [];

/**
 * A tracker over a plain window list and per-session output lines. The fake core answers from
 * `world`: the agent in each session, Claude's per-process records, the resumable ids, the
 * Codex threads and Gemini chats; `responders` override single commands.
 */
function setup(responders: Responders = {}, initial: WindowRecord[] = [terminal("w1"), terminal("w2")]) {
  const world = {
    windows: initial,
    projectPath: "/p",
    output: new Map<string, string[]>(),
    agents: new Map<string, { kind: string; pid: number; start_time: number }>(),
    claudeRecords: new Map<string, string>(),
    resumable: new Set<string>(),
    threads: [] as string[],
    chats: [] as string[],
    updates: [] as [string, Record<string, unknown>][],
  };
  const bridge = fakeBridge({
    get_session_agent: ({ id }) => ({ pgid: 1, processes: [], agent: world.agents.get(id as string) ?? null }),
    get_claude_process_session: ({ pid, startTime }) => {
      const id = world.claudeRecords.get(`${pid}/${startTime}`);
      return id ? { session_id: id, cwd: "/p", status: "idle", updated_at: 1 } : null;
    },
    check_agent_conversation: ({ sessionId }) =>
      world.resumable.has(sessionId as string) ? { resumable: true } : { resumable: false, reason: "no transcript" },
    get_codex_threads_after: () => world.threads.map((session_id) => ({ session_id })),
    get_gemini_sessions_after: () => world.chats.map((session_id) => ({ session_id, started_at: 1, has_user_message: true })),
    ...responders,
  });
  bridges.push(bridge);
  let clock = T0;
  const tracker = new AgentTracker({
    invoke: bridge.invoke,
    now: () => clock,
    setInterval: (callback, ms) => setInterval(callback, ms),
    clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    outputPosition: (sessionId) => world.output.get(sessionId)?.length ?? 0,
    readOutputSince: (sessionId, position, count) => ({
      text: (world.output.get(sessionId) ?? []).slice(position).slice(-count).join("\n"),
    }),
    windows: () => world.windows,
    projectPath: () => world.projectPath,
    updateWindow: (id, patch) => {
      world.updates.push([id, patch]);
      world.windows = world.windows.map((w) => (w.id === id ? ({ ...w, ...patch } as WindowRecord) : w));
    },
  });
  const stop = tracker.start();
  const win = (id: string) => world.windows.find((w) => w.id === id) as TerminalRecord | undefined;
  const saved = (...ids: string[]) => ids.map((id) => win(id)?.resumeSessionId);
  /** Core calls other than the process query, as [command, args]. */
  const asked = (cmd?: string) =>
    bridge.calls.filter((c) => c.cmd !== "get_session_agent" && (!cmd || c.cmd === cmd)).map((c) => [c.cmd, c.args]);
  const run = (windowId: string, kind: string, pid: number) => world.agents.set(`s-${windowId}`, { kind, pid, start_time: pid * 10 });
  const exit = (windowId: string) => world.agents.delete(`s-${windowId}`);
  const print = (windowId: string, ...lines: string[]) => {
    const key = `s-${windowId}`;
    world.output.set(key, [...(world.output.get(key) ?? []), ...lines]);
  };
  const tick = (passes = 1) => vi.advanceTimersByTimeAsync(POLL * passes);
  const advanceClock = (ms: number) => (clock += ms);
  return { tracker, bridge, world, win, saved, asked, run, exit, print, tick, stop, advanceClock };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  // Tracking only asks: it never types into a terminal, whatever the test did.
  for (const bridge of bridges.splice(0)) expect(bridge.argsOf("write_session")).toEqual([]);
});

describe("typed command lines", () => {
  it.each([
    ["codex", "codex", ["get_codex_threads_after"]],
    // Claude's process will say exactly which conversation is its own: nothing to guess yet.
    ["claude --resume x", "claude", []],
    ["gemini", "gemini", ["get_gemini_sessions_after"]],
  ])("%j tags the window %s at once and starts watching", async (line, kind, cmds) => {
    const t = setup({ get_claude_latest_session_after: () => C1 });
    t.world.resumable.add(C1);
    t.print("w1", `Session ID: ${C1}`);
    t.tracker.handleTypedCommand("w1", line);
    expect(t.win("w1")!.terminalKind).toBe(kind);
    await t.tick();
    expect(t.asked().map(([c]) => c)).toEqual(cmds);
  });

  it.each(["codexx", " Codex", "npx claude", "ls -la"])("%j changes nothing and asks only what runs", async (line) => {
    const t = setup();
    t.tracker.handleTypedCommand("w1", line);
    await t.tick(3);
    expect(t.world.updates).toEqual([]);
    expect(t.asked()).toEqual([]);
  });

  it("asks each lookup with the submit time and the project path of the moment", async () => {
    const t = setup({ get_claude_latest_session_after: () => null }, [terminal("w1"), terminal("w2"), terminal("w3")]);
    t.tracker.handleTypedCommand("w1", "codex");
    t.advanceClock(7);
    t.tracker.handleTypedCommand("w2", "claude");
    t.advanceClock(5);
    t.tracker.handleTypedCommand("w3", "gemini");
    t.world.projectPath = "";
    await t.tick();
    expect(t.asked()).toEqual([
      ["get_codex_threads_after", { cwd: "", minTsMs: T0, limit: 50 }],
      ["get_gemini_sessions_after", { projectPath: "", minTsMs: T0 + 12, limit: 50 }],
    ]);
  });

  it("a line typed while an agent runs in the window went to the agent: it changes nothing", async () => {
    const t = setup();
    t.run("w1", "claude", 40);
    await t.tick();
    t.tracker.handleTypedCommand("w1", "codex is slow");
    await t.tick();
    expect(t.world.updates).toEqual([["w1", { terminalKind: "claude" }]]);
    expect(t.asked("get_codex_threads_after")).toEqual([]);
  });

  it("a command whose agent never shows up is given up after a minute", async () => {
    const t = setup();
    t.tracker.handleTypedCommand("w1", "gemini");
    await t.tick();
    t.advanceClock(COMMAND_GRACE_MS + 1);
    await t.tick(3);
    expect(t.asked("get_gemini_sessions_after")).toHaveLength(1);
  });
});

describe("the agent running in the window", () => {
  it("tags the window by its process however it was started, once, and retags a new agent", async () => {
    const t = setup();
    t.run("w1", "gemini", 40);
    await t.tick(4);
    t.exit("w1");
    await t.tick();
    t.run("w1", "claude", 41);
    await t.tick(2);
    expect(t.world.updates).toEqual([
      ["w1", { terminalKind: "gemini" }],
      ["w1", { terminalKind: "claude" }],
    ]);
  });

  it("a tagged window without an id, where nothing changes, updates nothing", async () => {
    const t = setup({}, [terminal("w1", { terminalKind: "codex" })]);
    t.run("w1", "codex", 40);
    await t.tick(20);
    expect(t.world.updates).toEqual([]);
    expect(t.asked("get_codex_threads_after")).toHaveLength(20);
  });

  it("a run ends when its agent exits: nothing more is asked for it", async () => {
    const t = setup();
    t.run("w1", "codex", 40);
    await t.tick(2);
    t.exit("w1");
    await t.tick(3);
    expect(t.asked("get_codex_threads_after")).toHaveLength(2);
  });

  it("a new process between two passes is a new run, which takes its own thread", async () => {
    const t = setup();
    t.world.resumable = new Set(["t-1", "t-2"]);
    t.world.threads = ["t-1"];
    t.run("w1", "codex", 40);
    await t.tick();
    t.world.threads = ["t-1", "t-2"];
    t.run("w1", "codex", 41);
    await t.tick();
    expect(t.saved("w1")).toEqual(["t-2"]);
  });

  it("a closed window's run ends", async () => {
    const t = setup();
    t.tracker.handleTypedCommand("w1", "gemini");
    t.world.windows = t.world.windows.filter((w) => w.id !== "w1");
    await t.tick(2);
    expect(t.asked()).toEqual([]);
  });

  it("an agent found running is looked up from one poll before it was seen", async () => {
    const t = setup();
    t.advanceClock(9000);
    t.run("w1", "codex", 40);
    await t.tick();
    expect(t.asked("get_codex_threads_after")).toEqual([["get_codex_threads_after", { cwd: "/p", minTsMs: T0 + 9000 - POLL, limit: 50 }]]);
  });

  it("an agent found running late is looked up from its own start, when the core knows it", async () => {
    const t = setup();
    t.advanceClock(9000);
    // Seen 9 s after it started (a busy machine): the chat it made at start still counts.
    t.world.agents.set("s-w1", { kind: "gemini", pid: 40, start_time: 400, started_at_ms: T0 } as never);
    await t.tick();
    expect(t.asked("get_gemini_sessions_after")).toEqual([
      ["get_gemini_sessions_after", { projectPath: "/p", minTsMs: T0 - 1000, limit: 50 }],
    ]);
  });

  it("a failed process query keeps the runs and their tags, and Claude falls back to its history", async () => {
    const t = setup({ get_session_agent: () => Promise.reject("gone"), get_claude_latest_session_after: () => C1 });
    t.world.resumable.add(C1);
    t.tracker.handleTypedCommand("w1", "codex");
    t.tracker.handleTypedCommand("w2", "claude");
    t.advanceClock(COMMAND_GRACE_MS + 1);
    await t.tick(3);
    expect(t.asked("get_codex_threads_after")).toHaveLength(3);
    expect(t.saved("w2")).toEqual([C1]);
    expect([t.win("w1")!.terminalKind, t.win("w2")!.terminalKind]).toEqual(["codex", "claude"]);
  });
});

describe("Claude", () => {
  it("two windows in one project get the ids of their own processes, each saved once resumable", async () => {
    const t = setup();
    t.run("w1", "claude", 40);
    t.run("w2", "claude", 50);
    t.world.claudeRecords.set("40/400", C1);
    t.world.claudeRecords.set("50/500", C2);
    await t.tick();
    expect(t.saved("w1", "w2")).toEqual([undefined, undefined]);
    t.world.resumable = new Set([C1, C2]);
    await t.tick(3);
    expect(t.saved("w1", "w2")).toEqual([C1, C2]);
    expect(t.asked("get_claude_process_session").slice(0, 2)).toEqual([
      ["get_claude_process_session", { pid: 40, startTime: 400 }],
      ["get_claude_process_session", { pid: 50, startTime: 500 }],
    ]);
    expect(t.asked("check_agent_conversation")).toHaveLength(4);
    expect(t.asked("get_claude_latest_session_after")).toEqual([]);
  });

  it("hands each pass's Claude record to whoever shows the agent's state, per window", async () => {
    const t = setup();
    const heard: [string, string | null][] = [];
    const stop = t.tracker.onClaudeRecord((id, record) => heard.push([id, record?.status ?? null]));
    t.run("w1", "claude", 40);
    await t.tick();
    t.world.claudeRecords.set("40/400", C1);
    await t.tick();
    stop();
    await t.tick();
    expect(heard).toEqual([
      ["w1", null],
      ["w1", "idle"],
    ]);
  });

  it("/clear switches the saved id once the new conversation is resumable", async () => {
    const t = setup();
    t.run("w1", "claude", 40);
    t.world.claudeRecords.set("40/400", C1);
    t.world.resumable.add(C1);
    await t.tick();
    t.world.claudeRecords.set("40/400", C2);
    await t.tick(2);
    expect(t.saved("w1")).toEqual([C1]);
    t.world.resumable.add(C2);
    await t.tick(2);
    expect(t.saved("w1")).toEqual([C2]);
    expect(t.world.updates.filter(([, p]) => "resumeSessionId" in p)).toEqual([
      ["w1", { resumeSessionId: C1 }],
      ["w1", { resumeSessionId: C2 }],
    ]);
    // The same id is not checked again.
    expect(t.asked("check_agent_conversation").map(([, a]) => (a as { sessionId: string }).sessionId)).toEqual([C1, C2, C2, C2]);
  });

  it("a record for a reused pid with another start time is not this process's", async () => {
    const t = setup();
    t.run("w1", "claude", 40);
    t.world.claudeRecords.set("40/999", C1);
    t.world.resumable.add(C1);
    await t.tick(2);
    expect(t.saved("w1")).toEqual([undefined]);
  });

  it("without a record, the newest conversation of the project is the fallback, until one is saved", async () => {
    const t = setup({ get_claude_latest_session_after: () => C1 });
    t.world.resumable.add(C1);
    t.tracker.handleTypedCommand("w1", "claude");
    await t.tick();
    // The process is expected to show up and say exactly: the history is not asked yet.
    expect(t.asked("get_claude_latest_session_after")).toEqual([]);
    t.run("w1", "claude", 40);
    await t.tick(3);
    expect(t.saved("w1")).toEqual([C1]);
    expect(t.asked("get_claude_latest_session_after")).toEqual([["get_claude_latest_session_after", { projectPath: "/p", minTsMs: T0 }]]);
  });

  it.each([
    ["a failure", () => Promise.reject("no such folder")],
    ["an unsafe id", () => "abc; touch ~/PWNED"],
    ["a number", () => 42],
  ])("a fallback answer that is %s saves nothing", async (_, answer) => {
    const t = setup({ get_claude_latest_session_after: answer });
    t.run("w1", "claude", 40);
    await t.tick(2);
    expect(t.saved("w1")).toEqual([undefined]);
    expect(t.asked("check_agent_conversation")).toEqual([]);
  });
});

describe("Codex threads", () => {
  it("two windows started together get the oldest and the next unclaimed thread", async () => {
    const t = setup();
    t.world.threads = ["t-old", "t-new"];
    t.world.resumable = new Set(["t-old", "t-new"]);
    t.tracker.handleTypedCommand("w1", "codex");
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick();
    expect(t.saved("w1", "w2")).toEqual(["t-old", "t-new"]);
    await t.tick(3);
    expect(t.asked("get_codex_threads_after")).toHaveLength(2);
  });

  it("all threads claimed leaves the run watched until a new one appears", async () => {
    const t = setup();
    t.world.threads = ["t-1"];
    t.world.resumable = new Set(["t-1", "t-2"]);
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick();
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick(2);
    expect(t.saved("w2")).toEqual([undefined]);
    t.world.threads = ["t-1", "t-2"];
    await t.tick();
    expect(t.saved("w2")).toEqual(["t-2"]);
  });

  it.each([
    ["a failure", () => Promise.reject("database is locked")],
    ["null", () => null],
    ["an object", () => ({ session_id: "t-1" })],
  ])("%s counts as no threads", async (_, answer) => {
    const t = setup({ get_codex_threads_after: answer });
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick(2);
    expect(t.asked("get_codex_threads_after")).toHaveLength(2);
    expect(t.saved("w1")).toEqual([undefined]);
  });

  it("a restore makes the restored windows' threads the claimed ones, and their first run is the resumed one", async () => {
    const t = setup();
    t.world.threads = ["t-1", "t-2", "t-3"];
    t.world.resumable = new Set(["t-1", "t-2", "t-3"]);
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick();
    expect(t.saved("w1")).toEqual(["t-1"]);
    const restored = [terminal("r1", { terminalKind: "codex", resumeSessionId: "t-2" }), terminal("r2", { terminalKind: "claude", resumeSessionId: "t-3" })];
    t.world.windows = [...restored, terminal("w3")];
    t.tracker.restoredWindows(restored);
    t.run("r1", "codex", 60);
    t.tracker.handleTypedCommand("w3", "codex");
    await t.tick(2);
    // t-1 was forgotten with its window; t-2 belongs to r1; t-3 is a Claude id.
    expect(t.saved("r1", "w3")).toEqual(["t-2", "t-1"]);
    expect(t.asked("get_codex_threads_after")).toHaveLength(2);
  });

  it("a thread found for a run replaced while the core answered is not claimed", async () => {
    const first = deferred<unknown>();
    let calls = 0;
    const t = setup({ get_codex_threads_after: () => (++calls === 1 ? first.promise : [{ session_id: "t-1" }]) });
    t.world.resumable.add("t-1");
    t.tracker.handleTypedCommand("w1", "codex");
    await t.tick();
    t.tracker.handleTypedCommand("w1", "codex");
    first.resolve([{ session_id: "t-1" }]);
    await t.tick();
    expect(t.saved("w1")).toEqual(["t-1"]);
  });
});

describe("Gemini chats", () => {
  it("two windows in one project get different chats, each saved once it holds a prompt", async () => {
    const t = setup();
    t.run("w1", "gemini", 40);
    t.run("w2", "gemini", 50);
    t.world.chats = ["g-1", "g-2"];
    await t.tick();
    expect(t.saved("w1", "w2")).toEqual([undefined, undefined]);
    t.world.resumable.add("g-2");
    await t.tick();
    t.world.resumable.add("g-1");
    await t.tick(3);
    expect(t.saved("w1", "w2")).toEqual(["g-1", "g-2"]);
    // Each run looked its chat up once and kept it while waiting.
    expect(t.asked("get_gemini_sessions_after")).toHaveLength(2);
  });

  it("its output is never read for an id", async () => {
    const t = setup();
    t.tracker.handleTypedCommand("w1", "gemini");
    t.print("w1", `Session ID: ${C1}`);
    t.world.resumable.add(C1);
    await t.tick(2);
    expect(t.saved("w1")).toEqual([undefined]);
  });
});

describe("ids printed by the agent", () => {
  it("a second run in the window does not take the id the first one printed", async () => {
    const t = setup();
    t.world.resumable = new Set([C1, "t-2"]);
    t.print("w1", "$ codex", `Session ID: ${C1}`, "$ ");
    t.tracker.handleTypedCommand("w1", "codex");
    t.world.threads = ["t-2"];
    await t.tick();
    expect(t.saved("w1")).toEqual(["t-2"]);
  });

  it.each([
    ["whole", [`Session ID: ${C2}`], C2],
    ["cut by the line wrap, the rest on the next line", [`Session ID: ${C2.slice(0, 29)}`, C2.slice(29)], C2],
    ["cut, the rest not arrived", [`Session ID: ${C2.slice(0, 29)}`], "t-9"],
  ])("a Codex id printed after the command, %s", async (_, lines, id) => {
    const t = setup();
    t.world.resumable = new Set([C2, C2.slice(0, 29), "t-9"]);
    t.world.threads = ["t-9"];
    t.tracker.handleTypedCommand("w1", "codex");
    t.print("w1", ...lines);
    await t.tick();
    expect(t.saved("w1")).toEqual([id]);
  });

  it("a printed Codex id is claimed: another window does not take it from the threads", async () => {
    const t = setup();
    t.world.threads = [C2, "t-2"];
    t.world.resumable = new Set([C2, "t-2"]);
    t.tracker.handleTypedCommand("w1", "codex");
    t.tracker.handleTypedCommand("w2", "codex");
    t.print("w2", `Session ID: ${C2}`);
    await t.tick();
    expect(t.saved("w1", "w2")).toEqual(["t-2", C2]);
  });

  it("a Claude id printed after the command serves while its process is not known yet", async () => {
    const t = setup();
    t.world.resumable.add(C2);
    t.tracker.handleTypedCommand("w1", "claude");
    t.print("w1", `│ Session ID: ${C2.slice(0, 20)}`, `${C2.slice(20)} │`);
    await t.tick();
    expect(t.saved("w1")).toEqual([C2]);
  });

  it("a run found running, whose command went by unseen, reads no output", async () => {
    const t = setup();
    t.world.resumable.add(C2);
    t.print("w1", `Session ID: ${C2}`);
    t.run("w1", "codex", 40);
    await t.tick(2);
    expect(t.saved("w1")).toEqual([undefined]);
  });
});

describe("passes", () => {
  it("make no call without terminal windows, and only the process query without agents", async () => {
    const t = setup({}, []);
    await t.tick(5);
    expect(t.bridge.calls).toEqual([]);
    const u = setup();
    await u.tick(2);
    expect(u.bridge.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["get_session_agent", { id: "s-w1" }],
      ["get_session_agent", { id: "s-w2" }],
      ["get_session_agent", { id: "s-w1" }],
      ["get_session_agent", { id: "s-w2" }],
    ]);
  });

  it("never overlap: ticks while a pass waits for the core are skipped", async () => {
    const replies: ReturnType<typeof deferred<unknown>>[] = [];
    const t = setup({
      get_gemini_sessions_after: () => {
        const reply = deferred<unknown>();
        replies.push(reply);
        return reply.promise;
      },
    });
    t.tracker.handleTypedCommand("w1", "gemini");
    t.tracker.handleTypedCommand("w2", "gemini");
    await t.tick(4);
    expect(t.asked()).toHaveLength(1);
    replies[0].resolve([]);
    await settle();
    // The same pass goes on with the second window, and only then do ticks count again.
    expect(t.asked()).toHaveLength(2);
    await t.tick(2);
    expect(t.asked()).toHaveLength(2);
    replies[1].resolve([]);
    await t.tick();
    expect(t.asked()).toHaveLength(3);
  });

  it("drops a reply for a run the user replaced while the core answered", async () => {
    const reply = deferred<unknown>();
    const t = setup({ get_gemini_sessions_after: () => reply.promise });
    t.world.resumable.add("g-stale");
    t.tracker.handleTypedCommand("w1", "gemini");
    await t.tick();
    t.tracker.handleTypedCommand("w1", "codex");
    reply.resolve([{ session_id: "g-stale" }]);
    await settle();
    await t.tick();
    expect(t.saved("w1")).toEqual([undefined]);
    expect(t.asked().map(([cmd]) => cmd)).toEqual(["get_gemini_sessions_after", "get_codex_threads_after"]);
  });

  it("stop removes the pass", async () => {
    const t = setup();
    t.stop();
    t.tracker.handleTypedCommand("w2", "codex");
    await t.tick(5);
    expect(t.bridge.calls).toEqual([]);
  });
});
