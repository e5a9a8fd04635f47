import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AgentStates, claudeState, QUIET_MS, type AgentSignal, type AgentState } from "./agentState";

const record = (status: string, updated_at: number) => ({ session_id: "s", cwd: "/p", status, updated_at });

function setup(options: { agent?: boolean; lookedAt?: boolean } = {}) {
  const changes: [string, AgentState, AgentState, string | null][] = [];
  const states = new AgentStates({
    now: () => Date.now(),
    setTimer: (callback, ms) => setTimeout(callback, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    isAgent: () => options.agent ?? true,
    isLookedAt: () => options.lookedAt ?? false,
    onChange: (...change) => changes.push(change),
  });
  const feed = (...signals: AgentSignal[]) => signals.forEach((signal) => states.note("w1", signal));
  return { states, changes, feed, state: () => states.getSnapshot().get("w1") };
}

const output: AgentSignal = { kind: "output", bell: false };
const bell: AgentSignal = { kind: "output", bell: true };
const input: AgentSignal = { kind: "input" };

describe("claudeState", () => {
  it.each([
    ["busy", "idle", "working"],
    ["waiting", "working", "needs you"],
    ["idle", "working", "done"],
    ["idle", "done", "done"],
    ["idle", "needs you", "idle"],
    ["idle", "idle", "idle"],
    ["starting", "working", null],
    [42, "idle", null],
  ] as const)("%s after %s is %s", (status, previous, expected) => {
    expect(claudeState(status, previous)).toBe(expected);
  });
});

describe("AgentStates", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a turn: typing, output means working, quiet means done, looking makes it idle", () => {
    const { states, feed, state, changes } = setup();
    feed(input, output);
    expect(state()).toBe("working");
    vi.advanceTimersByTime(QUIET_MS - 1);
    feed(output); // more output pushes the end back
    vi.advanceTimersByTime(QUIET_MS - 1);
    expect(state()).toBe("working");
    vi.advanceTimersByTime(1);
    expect(state()).toBe("done");
    states.seen("w1");
    expect(state()).toBe("idle");
    expect(changes.map(([, from, to]) => `${from}>${to}`)).toEqual(["idle>working", "working>done", "done>idle"]);
  });

  it.each<[string, AgentSignal[], AgentState]>([
    ["bell while working", [input, output, bell], "needs you"],
    ["a notification escape", [input, output, { kind: "notify", text: "Approve?" }], "needs you"],
    ["progress without typing", [{ kind: "progress", active: true }], "working"],
    ["progress removed", [{ kind: "progress", active: false }], "idle"],
    ["output without typing (a redraw)", [output, output], "idle"],
    ["output after needs you, before an answer", [input, bell, output], "needs you"],
    ["output after the user answered", [input, bell, input, output], "working"],
  ])("%s", (_, signals, expected) => {
    const { feed, state } = setup();
    feed(...signals);
    expect(state() ?? "idle").toBe(expected);
  });

  it("needs you does not time out into done", () => {
    const { feed, state } = setup();
    feed(input, output, bell);
    vi.advanceTimersByTime(QUIET_MS * 3);
    expect(state()).toBe("needs you");
  });

  it("a shell without an agent keeps no state, unless it prints notification escapes", () => {
    const { states, feed } = setup({ agent: false });
    feed(input, output, bell);
    expect(states.getSnapshot().has("w1")).toBe(false);
    feed({ kind: "notify", text: "build finished" });
    expect(states.getSnapshot().get("w1")).toBe("needs you");
  });

  it("a turn finished in front of the user is seen at once", () => {
    const { feed, state } = setup({ lookedAt: true });
    feed(input, output);
    vi.advanceTimersByTime(QUIET_MS);
    expect(state()).toBe("idle");
  });

  it("keeps the program's notification text until the next turn", () => {
    const { states, feed, changes } = setup();
    feed(input, output, { kind: "notify", text: "Allow edit?" });
    expect(changes.at(-1)).toEqual(["w1", "working", "needs you", "Allow edit?"]);
    expect(states.message("w1")).toBe("Allow edit?");
    feed(input, output);
    expect(states.message("w1")).toBeNull();
  });

  it("Claude's record outranks activity, and is read again only when rewritten", () => {
    const { feed, state, changes } = setup();
    feed({ kind: "claude", record: record("busy", 1) });
    expect(state()).toBe("working");
    feed(bell, input, output);
    vi.advanceTimersByTime(QUIET_MS * 2);
    expect(state()).toBe("working");
    feed({ kind: "claude", record: record("waiting", 2) });
    expect(state()).toBe("needs you");
    feed({ kind: "claude", record: record("busy", 2) }); // same write: not read again
    expect(state()).toBe("needs you");
    feed({ kind: "claude", record: record("busy", 3) }, { kind: "claude", record: record("idle", 4) });
    expect(state()).toBe("done");
    expect(changes.map(([, , to]) => to)).toEqual(["working", "needs you", "working", "done"]);
    // Without a record (Claude ended) the lower sources speak again.
    feed({ kind: "claude", record: null }, input, output);
    expect(state()).toBe("working");
  });

  it("runs no timer while nothing works, and forgets closed windows", () => {
    const { states, feed } = setup();
    feed(input, output);
    vi.advanceTimersByTime(QUIET_MS);
    expect(vi.getTimerCount()).toBe(0);
    states.retain([]);
    expect(states.getSnapshot().size).toBe(0);
  });
});
