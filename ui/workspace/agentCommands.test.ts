import { describe, expect, it } from "vitest";
import { agentLaunchLine } from "./agentCommands";

describe("agentLaunchLine", () => {
  it.each([
    ["claude", "X1", "claude --resume X1"],
    ["gemini", "X2", "gemini --resume X2"],
    ["codex", "X3", "codex resume X3"],
    ["aider", "X4", "codex resume X4"],
    ["claude", undefined, "claude"],
    ["gemini", undefined, "gemini"],
    ["codex", undefined, "codex"],
    ["aider", undefined, "codex"],
  ])("%s with id %s types %s", (kind, id, line) => {
    expect(agentLaunchLine(kind, id)).toBe(line);
  });
});
