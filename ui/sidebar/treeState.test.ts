import { describe, expect, it } from "vitest";
import {
  beginExpand,
  collapseFolder,
  finishExpand,
  nodesFromEntries,
  rowIndent,
  visibleRows,
  type FileEntry,
  type TreeNode,
} from "./treeState";

const dir = (path: string): FileEntry => ({ name: path.split("/").pop()!, path, is_dir: true });
const file = (path: string): FileEntry => ({ name: path.split("/").pop()!, path, is_dir: false });

/** Rows as short text: depth, name and markers, with "…" for the loading row. */
function shown(tree: TreeNode[]): string[] {
  return visibleRows(tree).map((row) =>
    row.kind === "loading"
      ? "…"
      : `${row.depth} ${row.node.entry.name}${row.node.expanded ? " open" : ""}${row.node.children ? ` (${row.node.children.length})` : ""}`,
  );
}

const root = () => nodesFromEntries([dir("/p/src"), file("/p/README.md")]);

describe("file tree state", () => {
  it("shows a loading row under a folder being listed, then its children one level deeper", () => {
    let tree = beginExpand(root(), "/p/src");
    expect(shown(tree)).toEqual(["1 src open", "…", "1 README.md"]);
    tree = finishExpand(tree, "/p/src", [dir("/p/src/lib"), file("/p/src/main.ts")]);
    expect(shown(tree)).toEqual(["1 src open (2)", "2 lib", "2 main.ts", "1 README.md"]);
  });

  it("keeps children hidden when collapsed and visible while listed again", () => {
    let tree = finishExpand(beginExpand(root(), "/p/src"), "/p/src", [file("/p/src/a.ts")]);
    tree = collapseFolder(tree, "/p/src");
    expect(shown(tree)).toEqual(["1 src (1)", "1 README.md"]);
    tree = beginExpand(tree, "/p/src");
    expect(shown(tree)).toEqual(["1 src open (1)", "…", "2 a.ts", "1 README.md"]);
  });

  it("shows a folder whose listing failed as open and empty", () => {
    const tree = finishExpand(beginExpand(root(), "/p/src"), "/p/src", null);
    expect(shown(tree)).toEqual(["1 src open (0)", "1 README.md"]);
  });

  it("updates nested folders and ignores paths no longer in the tree", () => {
    let tree = finishExpand(beginExpand(root(), "/p/src"), "/p/src", [dir("/p/src/lib")]);
    tree = finishExpand(beginExpand(tree, "/p/src/lib"), "/p/src/lib", [file("/p/src/lib/x.rs")]);
    expect(shown(tree)).toEqual(["1 src open (1)", "2 lib open (1)", "3 x.rs", "1 README.md"]);
    expect(finishExpand(tree, "/gone", [])).toEqual(tree);
  });

  it("indents 14 px per level after 12 px", () => {
    expect([1, 2, 3].map(rowIndent)).toEqual([26, 40, 54]);
  });
});
