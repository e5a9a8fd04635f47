import { describe, expect, it } from "vitest";
import { appendLines, joinLines, lineText, NO_LINES, type JoinedLines } from "./joinedLines";

const CAP = 5;
const numbered = (from: number, count: number) => Array.from({ length: count }, (_, i) => `line ${from + i}${"x".repeat((from + i) % 3)}`);

/** The lines held, read back one by one, with the first one's position. */
const readBack = (joined: JoinedLines) => ({ first: joined.first, lines: Array.from(joined.starts, (_, i) => lineText(joined, i)) });

describe("joined lines", () => {
  it("reads back every line, empty ones included", () => {
    const lines = ["", "a", "", "bc", ""];
    expect(readBack(joinLines(lines, 7))).toEqual({ first: 7, lines });
    expect(readBack(joinLines([], 0))).toEqual({ first: 0, lines: [] });
  });

  // Each case: batches of [first position, line count] appended in turn, and the lines then held.
  it.each([
    ["batches that fit", [[0, 2], [2, 3]], 0, 5],
    ["the oldest lines cut once past the cap", [[0, 3], [3, 4]], 2, 5],
    ["a batch larger than the cap keeps its newest", [[0, 2], [2, 9]], 6, 5],
    ["lines skipped between batches (a flood): only the new ones", [[0, 3], [10, 2]], 10, 2],
    ["an empty batch changes nothing", [[0, 3], [3, 0]], 0, 3],
    ["after cutting, more batches go on from the right place", [[0, 4], [4, 4], [8, 1], [9, 3]], 7, 5],
  ])("%s", (_name, batches, first, count) => {
    let joined = NO_LINES;
    for (const [from, size] of batches) joined = appendLines(joined, numbered(from, size), from, CAP);
    expect(readBack(joined)).toEqual({ first, lines: numbered(first, count) });
    // The same as joining the held lines afresh: the text and where each line starts.
    const fresh = joinLines(numbered(first, count), first);
    expect(joined.text).toBe(fresh.text);
    expect(Array.from(joined.starts)).toEqual(Array.from(fresh.starts));
  });
});
