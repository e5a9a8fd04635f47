import { describe, expect, it } from "vitest";
import { bannerKind, commandAgentKind, looksLikeClaude, looksLikeCodex, printedSessionId } from "./outputPatterns";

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

describe("bannerKind", () => {
  it.each([
    [">_ OpenAI Codex (v0.177.3)", "codex"],
    ["gpt-5-codex high", "codex"],
    ["GPT-5.1-CODEX", "codex"],
    ["Tip: press Esc", "codex"],
    ["MODEL: o4", "codex"],
    ["Use /fork to branch", "codex"],
    ["use /fork to branch", null],
    ["model: x\nClaude Code v2.1.347", "codex"],
    ["Claude Code v2.1.347", "claude"],
    ["$ claude", "claude"],
    ["CLAUDE", "claude"],
    ["Claude Code and Gemini", "claude"],
    ["Gemini CLI v0.61.0", "gemini"],
    ["gpt-5\ncodex", null],
    ["Tip : no", null],
    ["plain shell output", null],
    ["", null],
  ])("%j is %s", (text, kind) => {
    expect(bannerKind(text)).toBe(kind);
  });

  it("the status tests are the banner tests of their agents", () => {
    expect([looksLikeCodex("Tip: x"), looksLikeCodex("claude")]).toEqual([true, false]);
    expect([looksLikeClaude("$ claude"), looksLikeClaude("Claude Code"), looksLikeClaude("codex")]).toEqual([true, true, false]);
  });
});

describe("printedSessionId", () => {
  it.each([
    ["Session ID: 3f2a9c1e-77b0-4d2e-9a11-0c5d4e6f7a8b", "3f2a9c1e-77b0-4d2e-9a11-0c5d4e6f7a8b"],
    ["Session ID: 3f2a9c", null],
    ["SESSION id = ABCDEF12", "ABCDEF12"],
    ["session_id: 0123abcd", "0123abcd"],
    ["  Session ID:\n  0123abcd", "0123abcd"],
    ["SessionID=0123abcd-9", "0123abcd-9"],
    ["Session: 0123abcd", null],
    ["Session ID: 0123abcdz", "0123abcd"],
    ["session_id: aaaaaaaa\nSession ID: bbbbbbbb", "bbbbbbbb"],
    ["Session ID: aaaaaaaa\nSession ID: bbbbbbbb", "aaaaaaaa"],
    ["", null],
  ])("%j gives %s", (text, id) => {
    expect(printedSessionId(text)).toBe(id);
  });
});
