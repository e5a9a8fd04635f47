import { describe, expect, it } from "vitest";
import { BellScanner } from "./bellScanner";

/** Feeds the chunks in order; which of them rang. */
function rings(chunks: string[]): boolean[] {
  const scanner = new BellScanner();
  return chunks.map((chunk) => scanner.scan(chunk));
}

describe("BellScanner", () => {
  it.each([
    ["a bare BEL", ["\x07"], [true]],
    ["a BEL among text", ["done\x07 waiting"], [true]],
    ["text only", ["hello\r\n"], [false]],
    ["a title update ended by BEL", ["\x1b]0;~/proj\x07$ "], [false]],
    ["a title update ended by ESC \\ then a BEL", ["\x1b]2;t\x1b\\\x07"], [true]],
    ["a BEL after a colour sequence", ["\x1b[31mred\x1b[0m\x07"], [true]],
    ["a BEL after a title update", ["\x1b]0;t\x07\x07"], [true]],
    ["a title update split before its BEL", ["\x1b]0;long ti", "tle\x07"], [false, false]],
    ["a title update split after ESC", ["\x1b", "]0;t\x07"], [false, false]],
    ["a bell after a split title update", ["\x1b]0;a", "b\x07", "\x07"], [false, false, true]],
    ["a split title update ended by a split ESC \\", ["\x1b]0;a\x1b", "\\\x07"], [false, true]],
    ["a BEL inside a device control string", ["\x1bPq#0\x07data\x1b\\"], [false]],
    ["a device control string split, then a bell", ["\x1bPdata", "more\x07", "\x1b\\\x07"], [false, false, true]],
    ["a BEL inside a control sequence", ["\x1b[3\x07m"], [false]],
    ["a control sequence split across chunks", ["\x1b[3", "1m\x07"], [false, true]],
    ["a charset designation then a BEL", ["\x1b(B\x07"], [true]],
    ["CAN cancels a title update", ["\x1b]0;t\x18\x07"], [true]],
    ["many chunks without ESC inside a title update", ["\x1b]0;", "a", "b", "\x07", "\x07"], [false, false, false, false, true]],
  ])("%s", (_, chunks, expected) => {
    expect(rings(chunks)).toEqual(expected);
  });
});
