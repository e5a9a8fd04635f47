import { describe, expect, it } from "vitest";
import { binaryInputAsText } from "./binaryInput";

describe("binaryInputAsText", () => {
  it.each([
    ["a click at column 4, row 3", "\x1b[M $#", "\x1b[M $#"],
    ["the last column that fits in seven bits", "\x1b[M \x7f!", "\x1b[M \x7f!"],
    ["nothing", "", ""],
    ["a click past column 95", "\x1b[M \x80!", null],
    ["a byte at the top of the range", "\x1b[M \xff!", null],
  ])("%s", (_name, data, expected) => {
    expect(binaryInputAsText(data)).toBe(expected);
  });
});
