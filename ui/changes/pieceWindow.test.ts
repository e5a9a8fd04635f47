import { describe, expect, it } from "vitest";
import { piecesNearView, staleShownPieces } from "./pieceWindow";

/** Pieces 100 px high, one under the other. */
const stacked = (count: number) => Array.from({ length: count }, (_, i) => ({ top: i * 100, bottom: (i + 1) * 100 }));

describe("piecesNearView", () => {
  it.each([
    ["the pieces the view shows, with none around at no margin", stacked(6), { top: 150, bottom: 250 }, 0, [1, 2], []],
    ["those in view, then below, then above nearest first", stacked(8), { top: 350, bottom: 450 }, 200, [3, 4], [5, 6, 2, 1]],
    ["only pieces that exist at the top of a diff", stacked(3), { top: 0, bottom: 100 }, 500, [0, 1], [2]],
    ["nothing when the view is past every piece by more than the margin", stacked(2), { top: 900, bottom: 1000 }, 100, [], []],
    ["every piece when nothing is laid out (all at zero)", [{ top: 0, bottom: 0 }, { top: 0, bottom: 0 }], { top: 0, bottom: 0 }, 0, [0, 1], []],
    ["no piece of an empty diff", [], { top: 0, bottom: 100 }, 100, [], []],
  ])("%s", (_what, spans, view, margin, inView, nearby) => {
    expect(piecesNearView(spans, view, margin)).toEqual({ inView, nearby });
  });
});

describe("staleShownPieces", () => {
  it.each([
    ["none when the rows shown are the rows wanted", ["a", null, "c"], ["a", "b", "c"], []],
    ["the shown pieces whose rows changed, not the empty ones", ["a", null, "c"], ["A", "B", "C"], [0, 2]],
    ["none past the wanted pieces' end", ["a", "b", "c"], ["a"], []],
    ["none when nothing is shown", [null, null], ["a", "b"], []],
  ])("%s", (_what, shown, markups, expected) => {
    expect(staleShownPieces(shown, markups)).toEqual(expected);
  });
});
