import { describe, expect, it } from "vitest";
import { fakeBridge } from "../workspace/fakeBridge";
import { checkConversation } from "./conversationCheck";

describe("checkConversation", () => {
  it.each([
    ["resumable", () => ({ resumable: true }), { resumable: true }],
    ["not resumable, with the reason", () => ({ resumable: false, reason: "no transcript" }), { resumable: false, reason: "no transcript" }],
    ["not resumable, without a reason", () => ({ resumable: false }), { resumable: false, reason: "no reason given" }],
    ["a failure", () => Promise.reject("unknown command"), null],
    ["null", () => null, null],
    ["a truthy non-boolean", () => ({ resumable: "yes" }), null],
  ])("%s", async (_, answer, verdict) => {
    const bridge = fakeBridge({ check_agent_conversation: answer });
    expect(await checkConversation(bridge.invoke, "codex", "/p", "t-1")).toEqual(verdict);
    expect(bridge.calls).toEqual([{ cmd: "check_agent_conversation", args: { kind: "codex", projectPath: "/p", sessionId: "t-1" } }]);
  });
});
