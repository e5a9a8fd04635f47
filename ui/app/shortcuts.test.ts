import { describe, expect, it } from "vitest";
import { shortcutOf } from "./shortcuts";

const chord = (key: string, code: string, mods: Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean>> = {}) => ({
  key,
  code,
  ctrlKey: true,
  shiftKey: true,
  altKey: false,
  metaKey: false,
  ...mods,
});

describe("page shortcuts", () => {
  it.each([
    [chord("C", "KeyC"), "copy"],
    [chord("V", "KeyV"), "paste"],
    [chord("F", "KeyF"), "find"],
    [chord(")", "Digit0"), "fit"],
    [chord("0", ""), "fit"],
    [chord("!", "Digit1"), "resetZoom"],
    [chord("1", "Numpad1"), "resetZoom"],
    [chord("!", ""), "resetZoom"],
    [chord("}", "BracketRight"), "nextWindow"],
    [chord("]", ""), "nextWindow"],
    [chord("{", "BracketLeft"), "previousWindow"],
    [chord("Enter", "Enter"), "newTerminal"],
    [chord("Enter", "NumpadEnter"), "newTerminal"],
    [chord("J", "KeyJ"), "nextNeedsYou"],
    [chord("S", "KeyS"), "searchWindows"],
    // A layout that puts another letter on the physical C key: the code wins.
    [chord("J", "KeyC"), "copy"],
  ])("%o is %s", (event, shortcut) => {
    expect(shortcutOf(event)).toBe(shortcut);
  });

  it.each([
    ["Ctrl+C goes to the shell (interrupt)", chord("c", "KeyC", { shiftKey: false })],
    ["Ctrl+V goes to the shell", chord("v", "KeyV", { shiftKey: false })],
    ["Shift+C is a capital letter", chord("C", "KeyC", { ctrlKey: false })],
    ["Ctrl+Alt+Shift+C is someone else's", chord("C", "KeyC", { altKey: true })],
    ["Ctrl+Meta+Shift+C is someone else's", chord("C", "KeyC", { metaKey: true })],
    ["Ctrl+Shift+A is not ours", chord("A", "KeyA")],
    ["Ctrl+Shift+9 is not ours", chord("(", "Digit9")],
    ["Enter alone goes to the shell", chord("Enter", "Enter", { ctrlKey: false, shiftKey: false })],
  ])("%s", (_name, event) => {
    expect(shortcutOf(event)).toBeNull();
  });
});
