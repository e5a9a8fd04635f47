import { describe, expect, it } from "vitest";
import { hotkeyModeOf, initialShortcut, mentionsFn, shortcutFromAnswer } from "./shortcutKind";

describe("shortcut kinds", () => {
  it.each([
    ["Fn", "fn"],
    ["FN", "fn"],
    [" Fn + Space ", "fn_space"],
    ["fn space", "fn_space"],
    ["fnspace", "fn_space"],
    ["Fn+Space", "fn_space"],
    ["CommandOrControl+Shift+K", "off"],
    ["F19", "off"],
    ["Fn+K", "off"],
    ["", "off"],
  ])("%j binds as %s", (shortcut, mode) => {
    expect(hotkeyModeOf(shortcut)).toBe(mode);
  });

  it.each([
    ["Fn", true],
    ["fn+space", true],
    ["Ctrl+F5", false],
    ["CommandOrControl+Shift+K", false],
  ])("the chip of %j is active: %s", (shortcut, active) => {
    expect(mentionsFn(shortcut)).toBe(active);
  });
});

describe("stored shortcut and prompt answers", () => {
  it.each([
    [null, "Fn"],
    ["", "Fn"],
    ["   ", "Fn"],
    ["  CommandOrControl+Shift+K ", "CommandOrControl+Shift+K"],
  ])("stored %j starts as %j", (stored, shortcut) => {
    expect(initialShortcut(stored)).toBe(shortcut);
  });

  it.each([
    [null, null],
    ["", null],
    ["   ", null],
    [" Fn + Space ", "Fn + Space"],
    ["fn space", "fn space"],
  ])("answer %j gives %j", (answer, shortcut) => {
    expect(shortcutFromAnswer(answer)).toBe(shortcut);
  });
});
