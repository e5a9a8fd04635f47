import { describe, expect, it } from "vitest";
import type { LineMatch } from "./matchLines";
import { drawnGroups, resultRows, SEARCH_ROW_HEIGHT, scrollToShow } from "./resultRows";
import type { ResultGroup } from "./searchGroups";

const H = SEARCH_ROW_HEIGHT;
const match = (line: number): LineMatch => ({ line, fromEnd: 0, before: "", match: "x", after: "" });
const group = (windowId: string, lines: number[]): ResultGroup => ({
  target: { windowId, kind: "terminal", name: windowId, agentState: null, source: { kind: "output", key: windowId } },
  matches: lines.map(match),
  more: 0,
});
// Rows: 0 title a, 1-2 a's matches, 3 title b, 4 b's match, 5 title c, 6-8 c's matches.
const groups = [group("a", [1, 2]), group("b", [7]), group("c", [0, 4, 9])];

describe("result rows", () => {
  it("list each group's title then its matches, and know each match's row", () => {
    const list = resultRows(groups);
    const rows = Array.from({ length: list.count }, (_, i) => list.at(i));
    const rowOfMatch = Array.from({ length: list.matchCount }, (_, at) => list.rowOfMatch(at));
    expect(rows.map((r) => (r.kind === "title" ? `title ${r.group}` : `${r.group}.${r.match}@${r.at}`))).toEqual([
      "title 0", "0.0@0", "0.1@1", "title 1", "1.0@2", "title 2", "2.0@3", "2.1@4", "2.2@5",
    ]);
    expect(rowOfMatch).toEqual([1, 2, 4, 6, 7, 8]);
  });

  it("are empty without groups", () => {
    expect(resultRows([])).toMatchObject({ count: 0, matchCount: 0 });
    expect(drawnGroups(resultRows([]), 0, 10)).toEqual([]);
  });

  it("skip a group without matches when finding a match's row", () => {
    const list = resultRows([group("a", [1]), group("empty", []), group("c", [2, 3])]);
    // Rows: 0 title a, 1 a's match, 2 title empty, 3 title c, 4-5 c's matches.
    expect([0, 1, 2].map((at) => list.rowOfMatch(at))).toEqual([1, 4, 5]);
    expect(list.at(2)).toEqual({ kind: "title", group: 1 });
    expect(list.at(3)).toEqual({ kind: "title", group: 2 });
    expect(list.at(4)).toEqual({ kind: "match", group: 2, match: 0, at: 1 });
  });

  it.each([
    { case: "every row", start: 0, end: 9, runs: [[0, 0, 3], [1, 3, 2], [2, 5, 4]] },
    { case: "starting inside a group: its run has no title", start: 2, end: 5, runs: [[0, 2, 1], [1, 3, 2]] },
    { case: "one row", start: 7, end: 8, runs: [[2, 7, 1]] },
    { case: "an end past the last row", start: 8, end: 30, runs: [[2, 8, 1]] },
    { case: "nothing", start: 4, end: 4, runs: [] },
  ])("drawn in runs per group: $case", ({ start, end, runs }) => {
    const drawn = drawnGroups(resultRows(groups), start, end);
    expect(drawn.map((d) => [d.group, d.first, d.rows.length])).toEqual(runs);
  });
});

describe("scrollToShow", () => {
  it.each([
    { case: "a row in view stays put", row: 5, scrollTop: 2 * H, view: 10 * H, top: 2 * H },
    { case: "a row above the view comes to its top", row: 1, scrollTop: 5 * H, view: 10 * H, top: 1 * H },
    { case: "a row below the view comes to its bottom", row: 30, scrollTop: 0, view: 10 * H, top: 21 * H },
    { case: "a row cut by the bottom edge shows whole", row: 10, scrollTop: 5, view: 10 * H, top: H },
    { case: "a row cut by the top edge shows whole", row: 3, scrollTop: 3 * H + 5, view: 10 * H, top: 3 * H },
    { case: "the first row of a view lower than a row", row: 0, scrollTop: 0, view: 5, top: 0 },
  ])("$case", ({ row, scrollTop, view, top }) => {
    expect(scrollToShow(row, scrollTop, view)).toBe(top);
  });
});
