import { describe, expect, it } from "vitest";
import { fromWholeLines, tailNotice } from "./filePart";

describe("the end of a large file", () => {
  it.each([
    [52000000, "showing the last 2 MB of 52 MB"],
    [54525952, "showing the last 2 MB of 55 MB"],
    [5242880, "showing the last 2 MB of 5.2 MB"],
    [2000001, "showing the last 2 MB of 2 MB"],
    [10950000, "showing the last 2 MB of 11 MB"],
  ])("a file of %d bytes: %s", (size, notice) => {
    expect(tailNotice(size)).toBe(notice);
  });

  it.each([
    ["the file's start keeps its first line", "first\nsecond", 0, "first\nsecond"],
    ["a cut inside a line starts at the next", "rst\nsecond\n", 5, "second\n"],
    ["a cut right after a newline still drops the empty piece before the first newline", "\nnext", 5, "next"],
    ["one long line without a newline is kept", "no newline here", 5, "no newline here"],
  ])("%s", (_name, text, offset, shown) => {
    expect(fromWholeLines({ text, size: 100, offset, utf8: true })).toBe(shown);
  });
});
