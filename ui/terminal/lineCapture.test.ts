import { describe, expect, it } from "vitest";
import { captureLine } from "./lineCapture";

/** Feeds the inputs one after another, as separate input events. */
function feed(inputs: string[], buffer = "") {
  const committed: string[] = [];
  for (const input of inputs) {
    const result = captureLine(buffer, input);
    buffer = result.buffer;
    committed.push(...result.committed);
  }
  return { buffer, committed };
}

describe("captureLine", () => {
  it.each([
    { name: "l, s, DEL, s, Enter commits ls", inputs: ["l", "s", "\x7f", "s", "\r"], committed: ["ls"], buffer: "" },
    { name: "three spaces and Enter commit nothing", inputs: [" ", " ", " ", "\r"], committed: [], buffer: "" },
    { name: "surrounding white space is trimmed", inputs: ["  git status  \r"], committed: ["git status"], buffer: "" },
    { name: "a paste with LF commits the text before it and keeps the rest", inputs: ["abc\ndef"], committed: ["abc"], buffer: "def" },
    { name: "CR LF commits once", inputs: ["ls\r\n"], committed: ["ls"], buffer: "" },
    { name: "several lines in one input commit in order", inputs: ["a\rb\rc"], committed: ["a", "b"], buffer: "c" },
    { name: "an arrow key leaves [A because ESC is ignored", inputs: ["\x1b[A"], committed: [], buffer: "[A" },
    { name: "a cursor position report leaves its printable part", inputs: ["\x1b[12;5R"], committed: [], buffer: "[12;5R" },
    { name: "DEL on an empty buffer keeps it empty", inputs: ["\x7f", "\x7f", "x"], committed: [], buffer: "x" },
    { name: "TAB and other controls are ignored", inputs: ["a\tb\x03\x00c"], committed: [], buffer: "abc" },
    { name: "DEL removes a surrogate pair as one character", inputs: ["a😀", "\x7f"], committed: [], buffer: "a" },
    { name: "DEL after two emoji leaves the first whole", inputs: ["😀😀\x7f"], committed: [], buffer: "😀" },
    { name: "non-ASCII text is kept", inputs: ["échо\r"], committed: ["échо"], buffer: "" },
    { name: "the buffer survives between inputs", inputs: ["cla", "ude", "\r"], committed: ["claude"], buffer: "" },
  ])("$name", ({ inputs, committed, buffer }) => {
    expect(feed(inputs)).toEqual({ committed, buffer });
  });

  it("continues from the given buffer", () => {
    expect(captureLine("code", "x\r")).toEqual({ buffer: "", committed: ["codex"] });
  });
});
