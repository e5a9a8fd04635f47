import { describe, expect, it } from "vitest";
import { agentLaunchLine } from "./agentCommands";

describe("agentLaunchLine", () => {
  it.each([
    ["claude", "X1", { line: "claude --resume X1" }],
    ["gemini", "X2", { line: "gemini --resume X2" }],
    ["codex", "019a2798-5fa9-7d31-b171-2d55f794a781", { line: "codex resume 019a2798-5fa9-7d31-b171-2d55f794a781" }],
    ["claude", undefined, { line: "claude" }],
    ["gemini", undefined, { line: "gemini" }],
    ["codex", undefined, { line: "codex" }],
    ["claude", "abc; touch ~/PWNED", { line: "claude", refusedId: "abc; touch ~/PWNED" }],
    ["codex", "$(reboot)", { line: "codex", refusedId: "$(reboot)" }],
    ["gemini", "x\rrm -rf ~", { line: "gemini", refusedId: "x\rrm -rf ~" }],
    ["aider", "X4", null],
    ["aider", undefined, null],
    ["Claude", "X5", null],
  ])("%s with id %j types %j", (kind, id, launch) => {
    expect(agentLaunchLine(kind, id)).toEqual(launch);
  });
});
