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

  it.each([
    ["a title update in 8-bit OSC ended by BEL", ["\x9d0;~/proj\x07$ "], [false]],
    ["an 8-bit OSC ended by 8-bit ST, then a BEL", ["\x9d0;t\x9c\x07"], [true]],
    ["an 8-bit OSC split before its BEL", ["\x9d0;long ti", "tle\x07"], [false, false]],
    ["an 8-bit OSC opened after a colour sequence, split", ["\x1b[0m\x9d0;", "t\x07"], [false, false]],
    ["an 8-bit OSC right after ESC", ["\x1b\x9d0;t\x07"], [false]],
    ["a BEL inside an 8-bit control sequence", ["\x9b3\x07m"], [false]],
    ["an 8-bit control sequence then a BEL", ["\x9b31m\x07"], [true]],
    ["a BEL inside an 8-bit device control string, then a bell", ["\x90q\x07data", "\x9c\x07"], [false, true]],
    ["a BEL inside an 8-bit start of string", ["\x98a\x07b\x9c"], [false]],
    ["a BEL inside an 8-bit private message", ["\x9ea\x07b\x9c"], [false]],
    ["a BEL inside an 8-bit application command", ["\x9fa\x07b\x9c"], [false]],
    ["8-bit ST ends a 7-bit device control string", ["\x1bPq\x9c\x07"], [true]],
    ["8-bit ST split from the BEL after it", ["a\x9d0;t", "x\x9c", "\x07"], [false, false, true]],
    ["another C1 control cancels a title update", ["\x1b]0;t\x85\x07"], [true]],
  ])("8-bit controls: %s", (_, chunks, expected) => {
    expect(rings(chunks)).toEqual(expected);
  });

  it.each([
    ["colour sequences only", ["\x1b[31mred\x1b[0m\n", "\x1b[1mbold\x1b[0m"], []],
    ["a notification in one chunk", ["a\x1b[0m\x1b]9;done\x07b"], ["9;done"]],
    ["a notification split in its payload", ["\x1b]9;hel", "lo\x07"], ["9;hello"]],
    ["a notification split after ESC", ["text\x1b", "]9;x\x07"], ["9;x"]],
    ["a notification split after ESC and an intermediate byte", ["\x1b(", "]9;x\x07"], ["9;x"]],
    ["a notification whose payload spans a chunk without ESC", ["\x1b]777;notify;", "title", ";body\x1b\\"], ["777;notify;title;body"]],
    ["an 8-bit OSC split", ["\x9d9;a", "b\x9c"], ["9;ab"]],
    ["a notification after plain chunks", ["plain\n", "\x1b[0m", "\x1b]9;late\x07"], ["9;late"]],
    ["ESC ] ending a device control string", ["\x1bPq\x1b]", "x\x07"], ["x"]],
  ])("collects OSC payloads and rings as the bell scan does: %s", (_, chunks, payloads) => {
    const seen: string[] = [];
    const collecting = new BellScanner((payload) => seen.push(payload));
    expect(chunks.map((chunk) => collecting.scan(chunk))).toEqual(rings(chunks));
    expect(seen).toEqual(payloads);
  });
});
