import { describe, expect, it } from "vitest";
import type { WindowMatches } from "./matchLines";
import { packResults, unpackResults } from "./packedResults";

const match = (line: number, fromEnd: number, before: string, found: string, after: string) => ({ line, fromEnd, before, match: found, after });

describe("packed search results", () => {
  it.each<[string, WindowMatches[]]>([
    ["no windows", []],
    ["windows without matches", [{ matches: [], total: 0 }, { matches: [], total: 0 }]],
    ["matches with empty context, counted beyond those kept", [{ matches: [match(0, 5, "", "x", "")], total: 6 }]],
    [
      "several windows, text with wide characters, surrogate pairs and combining marks",
      [
        { matches: [match(3, 1, "…日本語 ", "café", " 🙂 end…"), match(9, 0, "a", "b", "c")], total: 2 },
        { matches: [], total: 0 },
        { matches: [match(123456, 0, "e\u0301", "ü", "")], total: 1 },
      ],
    ],
  ])("come back as they went: %s", (_, results) => {
    expect(unpackResults(packResults(results))).toEqual(results);
  });

  it("are one string and one typed array", () => {
    const packed = packResults([{ matches: [match(1, 0, "ab", "cd", "ef")], total: 1 }]);
    expect(packed.text).toBe("abcdef");
    expect(packed.numbers).toBeInstanceOf(Int32Array);
  });

  it.each([
    ["a count beyond the numbers", { text: "", numbers: Int32Array.from([1, 2, 0, 0, 0, 0, 0]) }],
    ["lengths beyond the text", { text: "ab", numbers: Int32Array.from([1, 1, 0, 0, 1, 5, 0]) }],
    ["text left over", { text: "abc", numbers: Int32Array.from([1, 1, 0, 0, 0, 1, 0]) }],
    ["a negative count", { text: "", numbers: Int32Array.from([0, -1]) }],
  ])("that do not add up are refused: %s", (_, packed) => {
    expect(() => unpackResults(packed)).toThrow(/packed search results/);
  });
});
