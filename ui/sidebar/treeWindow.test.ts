import { describe, expect, it } from "vitest";
import { nodesFromEntries, treeRows, type FileEntry, type TreeNode, type TreeRow } from "./treeState";
import { rowWindow, stickyRows, TREE_ROW_HEIGHT } from "./treeWindow";

const H = TREE_ROW_HEIGHT;

describe("rowWindow", () => {
  it.each([
    { case: "the top of a long list", scrollTop: 0, view: 10 * H, count: 50000, start: 0, end: 21 },
    { case: "the middle: the view and ten rows either side", scrollTop: 1000 * H, view: 10 * H, count: 50000, start: 990, end: 1021 },
    { case: "part of a row scrolled away", scrollTop: 1000 * H + 5, view: 10 * H, count: 50000, start: 990, end: 1021 },
    { case: "the end", scrollTop: 49990 * H, view: 10 * H, count: 50000, start: 49980, end: 50000 },
    { case: "scrolled past the end (rows removed)", scrollTop: 900 * H, view: 10 * H, count: 20, start: 10, end: 20 },
    { case: "a short list", scrollTop: 0, view: 10 * H, count: 3, start: 0, end: 3 },
    { case: "no rows", scrollTop: 0, view: 10 * H, count: 0, start: 0, end: 0 },
    { case: "a view not yet measured", scrollTop: 0, view: 0, count: 100, start: 0, end: 11 },
    { case: "rows of another height", scrollTop: 1000, view: 200, count: 500, rowHeight: 20, start: 40, end: 71 },
  ])("$case", ({ scrollTop, view, count, rowHeight, start, end }) => {
    expect(rowWindow(scrollTop, view, count, rowHeight)).toEqual({ start, end });
  });
});

describe("stickyRows", () => {
  const file = (path: string): FileEntry => ({ name: path, path, is_dir: false });
  const dir = (path: string): FileEntry => ({ name: path, path, is_dir: true });
  // a (open) > b (open) > b0..b99, then a1, then c
  const b: TreeNode = { entry: dir("b"), children: nodesFromEntries(Array.from({ length: 100 }, (_, i) => file(`b${i}`))) };
  const a: TreeNode = { entry: dir("a"), children: [b, { entry: file("a1") }] };
  const rows = treeRows([a, { entry: file("c") }], new Set(["a", "b"]));
  const at = (row: number) => row * H;
  const nameOf = (row: TreeRow) => (row.kind === "node" ? row.node.entry.name : "…");
  const names = (indexes: number[]) => indexes.map((i) => nameOf(rows.at(i)));

  it.each([
    { case: "nothing scrolled away", scrollTop: 0, pinned: [] },
    { case: "the open folder's row scrolled away", scrollTop: at(1), pinned: ["a"] },
    { case: "deep in the inner folder", scrollTop: at(50), pinned: ["a", "b"] },
    { case: "past the inner folder", scrollTop: at(102), pinned: ["a"] },
    { case: "past every open folder", scrollTop: at(103), pinned: [] },
    { case: "beyond the rows", scrollTop: at(500), pinned: [] },
  ])("$case", ({ scrollTop, pinned }) => {
    expect(names(stickyRows(rows, scrollTop))).toEqual(pinned);
  });
});
