import { describe, expect, it } from "vitest";
import { commandAgentKind, printedSessionId } from "./outputPatterns";

describe("commandAgentKind", () => {
  it.each([
    ["codex", "codex"],
    ["codex resume 019a", "codex"],
    ["  claude  ", "claude"],
    ["claude --resume x", "claude"],
    ["gemini", "gemini"],
    ["gemini -p hi", "gemini"],
    ["codexx", null],
    [" Codex", null],
    ["CLAUDE", null],
    ["npx claude", null],
    ["claude-code", null],
    ["geminicli", null],
    ["claude\tx", null],
    ["", null],
    ["   ", null],
    ["ls", null],
  ])("%j starts %s", (line, kind) => {
    expect(commandAgentKind(line)).toBe(kind);
  });
});

describe("printedSessionId", () => {
  const ID = "94d76f4b-8b98-48e2-b22e-99eb2c41d0a7";
  const OTHER = "3f2a9c1e-77b0-4d2e-9a11-0c5d4e6f7a8b";
  it.each([
    ["a whole id", `Session ID: ${ID}`, ID],
    ["upper case, '=' and the key form", `SESSION id = ${ID.toUpperCase()}`, ID.toUpperCase()],
    ["the key form", `session_id: ${ID}`, ID],
    ["the id on the next line", `  Session ID:\n  ${ID}`, ID],
    ["a whole id followed by other text on the next line", `Session ID: ${ID}\nabc`, ID],
    ["cut by the wrap, the rest on the next line", `│ Session ID: ${ID.slice(0, 29)}\n${ID.slice(29)}\n`, ID],
    ["cut by the wrap at a dash", `Session ID: ${ID.slice(0, 24)}\n${ID.slice(24)}`, ID],
    ["cut, with the rest missing", `Session ID: ${ID.slice(0, 29)}`, null],
    ["cut, the next line indented", `Session ID: ${ID.slice(0, 29)}\n  ${ID.slice(29)}`, null],
    ["cut, the next line boxed", `Session ID: ${ID.slice(0, 29)}\n│${ID.slice(29)} │`, null],
    ["cut, joined into too much", `Session ID: ${ID.slice(0, 29)}\n${ID.slice(29)}ff`, null],
    ["run into other characters", `Session ID: ${ID}z`, null],
    ["a short hex token", "Session ID: 0123abcd", null],
    ["another label", `Session: ${ID}`, null],
    ["the last of two ids", `Session ID: ${OTHER}\nsession_id: ${ID}`, ID],
    ["a cut last id, after a whole one", `Session ID: ${OTHER}\nSession ID: ${ID.slice(0, 29)}`, null],
    ["nothing", "", null],
  ])("%s", (_, text, id) => {
    expect(printedSessionId(text)).toBe(id);
  });
});
