import { describe, expect, it } from "vitest";
import { lastNonEmptyLine, notificationContent, plainLine, shouldNotify, NOTIFICATION_TEXT_LIMIT } from "./notificationPolicy";

describe("shouldNotify", () => {
  const away = { enabled: true, appFocused: false, windowVisible: true };
  it.each([
    ["needs you while the app is in the background", { ...away, to: "needs you" }, true],
    ["done while the window is off screen", { ...away, appFocused: true, windowVisible: false, to: "done" }, true],
    ["the window the user is looking at", { ...away, appFocused: true, to: "needs you" }, false],
    ["switched off", { ...away, enabled: false, to: "needs you" }, false],
    ["working is never told", { ...away, to: "working" }, false],
    ["idle is never told", { ...away, to: "idle" }, false],
  ] as const)("%s", (_, moment, expected) => {
    expect(shouldNotify(moment)).toBe(expected);
  });
});

describe("notification content", () => {
  it.each([
    ["the program's own text first", { message: "Allow edit?", recentOutput: "> last\n" }, "Allow edit?"],
    ["else the last non-empty output line", { message: null, recentOutput: "first\n  done: 3 files  \n\n  \n" }, "done: 3 files"],
    ["control characters removed", { message: "\x1b[31mred\x07\ttab", recentOutput: "" }, "[31mred tab"],
    ["a word when there is nothing", { message: null, recentOutput: "\n\n" }, "Needs you"],
  ])("body: %s", (_, input, body) => {
    const content = notificationContent({ agentKind: "codex", windowName: "api", to: "needs you", ...input });
    expect(content).toEqual({ title: "Codex · api", body });
  });

  it("cuts long text to the limit in characters", () => {
    expect(Array.from(plainLine("日".repeat(500)))).toHaveLength(NOTIFICATION_TEXT_LIMIT);
    expect(lastNonEmptyLine("a\n" + "b".repeat(1000))).toHaveLength(NOTIFICATION_TEXT_LIMIT);
    expect(notificationContent({ agentKind: undefined, windowName: "x", to: "done", message: null, recentOutput: "" }).title).toBe(
      "Agent · x",
    );
  });
});
