import { describe, expect, it } from "vitest";
import { isAgentKind, isSafeAgentId } from "./agentKinds";

describe("isSafeAgentId", () => {
  it.each([
    ["a uuid", "dc753efc-f379-4bd8-8d94-8ecaeb9fe995", true],
    ["a version-7 uuid", "019a2798-5fa9-7d31-b171-2d55f794a781", true],
    ["upper case hex", "ABCDEF12", true],
    ["dots, colons and underscores inside", "a.b:c_d-e", true],
    ["one character", "x", true],
    ["128 characters", "a".repeat(128), true],
    ["empty", "", false],
    ["129 characters", "a".repeat(129), false],
    ["a leading dash (an option)", "-rf", false],
    ["a leading dot", ".hidden", false],
    ["a space", "abc def", false],
    ["a semicolon", "abc; touch ~/PWNED", false],
    ["a command substitution", "$(touch x)", false],
    ["a backquote", "a`id`", false],
    ["a newline", "abc\ntouch x", false],
    ["a trailing newline", "abc\n", false],
    ["a carriage return", "abc\r", false],
    ["a slash", "../x", false],
    ["non-ASCII letters", "sessión", false],
    ["a full-width digit", "１２３", false],
    ["a number", 123, false],
    ["null", null, false],
  ])("%s: %j is %s", (_, id, safe) => {
    expect(isSafeAgentId(id)).toBe(safe);
  });
});

describe("isAgentKind", () => {
  it.each([
    ["codex", true],
    ["claude", true],
    ["gemini", true],
    ["Claude", false],
    ["somebot", false],
    ["", false],
    [undefined, false],
  ])("%j is %s", (value, known) => {
    expect(isAgentKind(value)).toBe(known);
  });
});
