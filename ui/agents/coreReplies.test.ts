import { describe, expect, it } from "vitest";
import { claudeProcessRecord, claudeProcessSessionId, latestSessionId, runningAgent, sameProcess, sessionIdsOf } from "./coreReplies";

describe("runningAgent", () => {
  const reply = (agent: unknown) => ({ pgid: 4100, processes: [], agent });
  it.each([
    ["an agent", reply({ kind: "codex", pid: 4102, start_time: 98000 }), { kind: "codex", pid: 4102, startTime: 98000 }],
    ["an agent with its start", reply({ kind: "gemini", pid: 7, start_time: 9, started_at_ms: 1797370000123 }), { kind: "gemini", pid: 7, startTime: 9, startedAtMs: 1797370000123 }],
    ["an agent whose start is unknown", reply({ kind: "gemini", pid: 7, start_time: 9, started_at_ms: null }), { kind: "gemini", pid: 7, startTime: 9 }],
    ["no agent", reply(null), null],
    ["no foreground group", { pgid: null, processes: [], agent: null }, null],
    ["an unknown kind", reply({ kind: "aider", pid: 1, start_time: 2 }), undefined],
    ["a pid that is not a count", reply({ kind: "claude", pid: "1", start_time: 2 }), undefined],
    ["no start time", reply({ kind: "claude", pid: 1 }), undefined],
    ["no agent field", { pgid: 1, processes: [] }, undefined],
    ["null (a failed call)", null, undefined],
  ])("%s", (_, answer, expected) => {
    expect(runningAgent(answer)).toEqual(expected);
  });

  it("tells a reused pid apart by its start time", () => {
    const a = { kind: "claude" as const, pid: 7, startTime: 100 };
    expect([sameProcess(a, { ...a }), sameProcess(a, { ...a, startTime: 101 }), sameProcess(null, a)]).toEqual([true, false, false]);
  });
});

describe("ids in replies", () => {
  it.each([
    ["a record", { session_id: "c-1", cwd: "/p", status: "idle", updated_at: 1 }, "c-1"],
    ["an unsafe id", { session_id: "c-1; rm -rf ~" }, null],
    ["null", null, null],
  ])("claudeProcessSessionId of %s", (_, answer, id) => {
    expect(claudeProcessSessionId(answer)).toBe(id);
  });

  it.each([
    ["a record", { session_id: "c-1", cwd: "/p", status: "busy", updated_at: 5 }, { session_id: "c-1", cwd: "/p", status: "busy", updated_at: 5 }],
    ["no cwd", { session_id: "c-1", status: "waiting", updated_at: "5" }, { session_id: "c-1", cwd: "", status: "waiting", updated_at: "5" }],
    ["no status", { session_id: "c-1", cwd: "/p", updated_at: 5 }, null],
    ["no update time", { session_id: "c-1", cwd: "/p", status: "idle" }, null],
    ["an unsafe id", { session_id: "$(x)", status: "idle", updated_at: 5 }, null],
    ["null", null, null],
  ])("claudeProcessRecord of %s", (_, answer, record) => {
    expect(claudeProcessRecord(answer)).toEqual(record);
  });

  it.each([
    ["records in order, unsafe and odd ones skipped", [{ session_id: "a" }, null, 5, { session_id: 7 }, { session_id: "$(x)" }, { session_id: "b" }], ["a", "b"]],
    ["an object", { session_id: "a" }, []],
    ["null", null, []],
  ])("sessionIdsOf %s", (_, answer, ids) => {
    expect(sessionIdsOf(answer)).toEqual(ids);
  });

  it.each([
    ["f0d006a1", "f0d006a1"],
    ["", null],
    [42, null],
    ["abc; touch ~/PWNED", null],
  ])("latestSessionId of %j", (answer, id) => {
    expect(latestSessionId(answer)).toBe(id);
  });
});
