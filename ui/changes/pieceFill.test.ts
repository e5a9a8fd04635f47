import { describe, expect, it } from "vitest";
import { firstPieceInView, piecesToSet } from "./pieceFill";

describe("firstPieceInView", () => {
  it.each([
    ["the first piece at the top", [100, 200, 300], 0, 0],
    ["the piece the view's top falls in", [100, 200, 300], 150, 1],
    ["the next piece when the top is on a boundary", [100, 200, 300], 200, 2],
    ["the first piece when scrolled past every piece", [100, 200, 300], 400, 0],
    ["the first piece when there are none", [], 50, 0],
  ])("%s", (_what, bottoms, top, expected) => {
    expect(firstPieceInView(bottoms, top)).toBe(expected);
  });
});

describe("piecesToSet", () => {
  it.each([
    ["every piece of a new diff, in order", [], ["a", "b", "c"], 0, [0, 1, 2]],
    ["only the pieces that changed", ["a", "b", "c"], ["a", "B", "c"], 0, [1]],
    ["nothing when the pieces are the same", ["a", "b"], ["a", "b"], 1, []],
    ["from the piece in view down, then upward from it", ["a", "b", "c", "d"], ["A", "B", "C", "D"], 2, [2, 3, 1, 0]],
    ["pieces past the end of those shown", ["a"], ["A", "b", "c"], 1, [1, 2, 0]],
    ["from the end when the piece in view is past the new end", ["a", "b", "c"], ["A", "B"], 5, [1, 0]],
  ])("%s", (_what, shown, next, first, expected) => {
    expect(piecesToSet(shown, next, first)).toEqual(expected);
  });
});
