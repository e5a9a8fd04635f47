import { describe, expect, it } from "vitest";
import {
  beginListing,
  entryKey,
  finishListing,
  foldersToList,
  nodesFromEntries,
  pathArgs,
  rowIndent,
  shownFolders,
  treeRows,
  withPaths,
  type FileEntry,
  type TreeNode,
  type TreeRow,
} from "./treeState";

const dir = (path: string, extra: Partial<FileEntry> = {}): FileEntry => ({ name: path.split("/").pop()!, path, is_dir: true, ...extra });
const file = (path: string, extra: Partial<FileEntry> = {}): FileEntry => ({ name: path.split("/").pop()!, path, is_dir: false, ...extra });

/** Every row, top to bottom. */
function allRows(tree: readonly TreeNode[], expanded: Iterable<string>): TreeRow[] {
  const rows = treeRows(tree, new Set(expanded));
  return Array.from({ length: rows.count }, (_, index) => rows.at(index));
}

/** Rows as short text: depth, name and markers, with "…" for the loading row. */
function shown(tree: TreeNode[], expanded: string[]): string[] {
  return allRows(tree, expanded).map((row) =>
    row.kind === "loading"
      ? "…"
      : `${row.depth} ${row.node.entry.name}${row.expanded ? " open" : ""}${row.looped ? " looped" : ""}${row.node.children ? ` (${row.node.children.length})` : ""}`,
  );
}

const root = () => nodesFromEntries([dir("/p/src"), file("/p/README.md")]);
const listed = (tree: TreeNode[], key: string, entries: FileEntry[] | null) => finishListing(beginListing(tree, key), key, entries);

describe("file tree state", () => {
  it("shows a loading row under an open folder being listed, then its children one level deeper", () => {
    let tree = beginListing(root(), "/p/src");
    expect(shown(tree, ["/p/src"])).toEqual(["1 src open", "…", "1 README.md"]);
    tree = finishListing(tree, "/p/src", [dir("/p/src/lib"), file("/p/src/main.ts")]);
    expect(shown(tree, ["/p/src"])).toEqual(["1 src open (2)", "2 lib", "2 main.ts", "1 README.md"]);
  });

  it("keeps children hidden when closed and visible while listed again", () => {
    let tree = listed(root(), "/p/src", [file("/p/src/a.ts")]);
    expect(shown(tree, [])).toEqual(["1 src (1)", "1 README.md"]);
    tree = beginListing(tree, "/p/src");
    expect(shown(tree, ["/p/src"])).toEqual(["1 src open (1)", "…", "2 a.ts", "1 README.md"]);
  });

  it("shows a folder whose listing failed as open and empty", () => {
    expect(shown(listed(root(), "/p/src", null), ["/p/src"])).toEqual(["1 src open (0)", "1 README.md"]);
  });

  it("updates nested folders and leaves the tree as it was for keys no longer in it", () => {
    let tree = listed(root(), "/p/src", [dir("/p/src/lib")]);
    tree = listed(tree, "/p/src/lib", [file("/p/src/lib/x.rs")]);
    expect(shown(tree, ["/p/src", "/p/src/lib"])).toEqual(["1 src open (1)", "2 lib open (1)", "3 x.rs", "1 README.md"]);
    expect(finishListing(tree, "/gone", [])).toBe(tree);
  });

  it("a new listing keeps what was listed inside folders that are still there, and drops the rest", () => {
    let tree = listed(root(), "/p/src", [dir("/p/src/lib"), dir("/p/src/old")]);
    tree = listed(tree, "/p/src/lib", [file("/p/src/lib/x.rs")]);
    tree = listed(tree, "/p/src/old", [file("/p/src/old/y.rs")]);
    tree = listed(tree, "/p/src", [dir("/p/src/lib"), dir("/p/src/types"), file("/p/src/new.ts")]);
    expect(shown(tree, ["/p/src", "/p/src/lib"])).toEqual([
      "1 src open (3)",
      "2 lib open (1)",
      "3 x.rs",
      "2 types",
      "2 new.ts",
      "1 README.md",
    ]);
    // The root listed again (the project folder changed) keeps src's listing.
    tree = nodesFromEntries([dir("/p/src"), dir("/p/logs"), file("/p/README.md")], tree);
    expect(shown(tree, ["/p/src"])).toEqual(["1 src open (3)", "2 lib (1)", "2 types", "2 new.ts", "1 logs", "1 README.md"]);
  });

  it("opens a link to a folder as a folder, and never opens a folder already open above it", () => {
    const tree = [{ entry: dir("/p/a", { dir_id: "1:10" }) }, { entry: file("/p/link", { link_dir: true, dir_id: "1:20" }) }];
    let t = listed(tree, "/p/a", [file("/p/a/back", { link_dir: true, dir_id: "1:10" }), file("/p/a/note.md")]);
    t = listed(t, "/p/link", [dir("/p/link/inner", { dir_id: "1:21" })]);
    t = listed(t, "/p/link/inner", [file("/p/link/inner/up", { link_dir: true, dir_id: "1:20" })]);
    // Even when asked to be open, a looped folder is shown closed: the same folder would nest without end.
    expect(shown(t, ["/p/a", "/p/a/back", "/p/link", "/p/link/inner", "/p/link/inner/up"])).toEqual([
      "1 a open (2)",
      "2 back looped",
      "2 note.md",
      "1 link open (1)",
      "2 inner open (1)",
      "3 up looped",
    ]);
    // The same identity in a sibling branch is no loop.
    const siblings = [{ entry: dir("/p/x", { dir_id: "1:30" }) }, { entry: file("/p/y", { link_dir: true, dir_id: "1:30" }) }];
    expect(shown(siblings, ["/p/x", "/p/y"])).toEqual(["1 x open", "1 y open"]);
  });

  it("names entries that are not UTF-8 by their bytes, so two that show alike stay apart", () => {
    const a = file("/p/bad_\ufffd\ufffd.txt", { path_base64: "L3AvYmFkX//+LnR4dA==" });
    const b = file("/p/bad_\ufffd\ufffd.txt", { path_base64: "L3AvYmFkX/7/LnR4dA==" });
    expect(entryKey(a)).not.toBe(entryKey(b));
    expect(entryKey(file("/p/plain"))).toBe("/p/plain");
    expect(pathArgs(a)).toEqual({ path: a.path, pathBase64: "L3AvYmFkX//+LnR4dA==" });
    expect(pathArgs(file("/p/plain"))).toEqual({ path: "/p/plain" });
    const odd = dir("/p/d\ufffd", { path_base64: "L3AvZP8=" });
    const tree = listed([{ entry: odd }], entryKey(odd), [file("/p/d\ufffd/x")]);
    expect(shown(tree, [entryKey(odd)])).toEqual(["1 d\ufffd open (1)", "2 x"]);
  });

  it("tells which open folders are shown, and which of those were never listed", () => {
    let tree = listed(root(), "/p/src", [dir("/p/src/lib"), dir("/p/src/gen")]);
    tree = nodesFromEntries([dir("/p/src"), dir("/p/docs"), file("/p/README.md")], tree);
    const rows = treeRows(tree, new Set(["/p/src", "/p/src/lib", "/p/docs", "/p/hidden/deeper"]));
    expect(shownFolders(rows).map((e) => e.path)).toEqual(["/p/src", "/p/src/lib", "/p/docs"]);
    expect(foldersToList(rows).map((e) => e.path)).toEqual(["/p/src/lib", "/p/docs"]);
    // Closing src hides lib: it is neither shown nor watched any more.
    expect(shownFolders(treeRows(tree, new Set(["/p/src/lib"])))).toEqual([]);
  });

  it("gives each row the index of its folder's row", () => {
    const tree = listed(root(), "/p/src", [file("/p/src/a.ts")]);
    expect(allRows(tree, ["/p/src"]).map((row) => row.parent)).toEqual([-1, 0, -1]);
  });

  it("finds each row of open folders among many siblings, at every depth, while some are listed again", () => {
    // Folders f0..f9 each hold f<i>/g0..g9 and files; some are open, some loading with their old children.
    const folder = (path: string, files: number, loading = false): TreeNode => ({
      entry: dir(path),
      loading,
      children: [
        ...Array.from({ length: 3 }, (_, i) => ({ entry: dir(`${path}/g${i}`), children: [{ entry: file(`${path}/g${i}/x`) }] })),
        ...Array.from({ length: files }, (_, i) => ({ entry: file(`${path}/file${i}`) })),
      ],
    });
    const tree = Array.from({ length: 10 }, (_, i) => folder(`/p/f${i}`, 20 + i, i === 4));
    const expanded = ["/p/f1", "/p/f1/g0", "/p/f1/g2", "/p/f4", "/p/f4/g1", "/p/f9", "/p/f9/g2"];
    // Each row's path, depth and folder row, as a plain walk down the open folders gives them.
    const expected: string[] = [];
    const walk = (nodes: readonly TreeNode[], depth: number, parent: number) => {
      for (const node of nodes) {
        const index = expected.length;
        expected.push(`${node.entry.path} ${depth} ${parent}`);
        if (!expanded.includes(node.entry.path)) continue;
        if (node.loading) expected.push(`… ${index}`);
        walk(node.children ?? [], depth + 1, index);
      }
    };
    walk(tree, 1, -1);
    const rows = allRows(tree, expanded).map((row) =>
      row.kind === "loading" ? `… ${row.parent}` : `${row.node.entry.path} ${row.depth} ${row.parent}`,
    );
    expect(rows).toEqual(expected);
    expect(() => treeRows(tree, new Set(expanded)).at(expected.length)).toThrow(RangeError);
  });

  it("joins a brief listing's names to the folder as the core does, keeping the other members", () => {
    const brief = {
      names: ["src", "plain.txt", "b\ufffd", "link"],
      details: [
        { at: 0, is_dir: true, dir_id: "1:2" },
        { at: 2, path_base64: "L3AvYv8=" },
        { at: 3, link_dir: true, dir_id: "1:2" },
      ],
    };
    expect(withPaths(brief, "/p")).toEqual([
      { name: "src", path: "/p/src", is_dir: true, dir_id: "1:2" },
      { name: "plain.txt", path: "/p/plain.txt", is_dir: false },
      { name: "b\ufffd", path: "/p/b\ufffd", is_dir: false, path_base64: "L3AvYv8=" },
      { name: "link", path: "/p/link", is_dir: false, link_dir: true, dir_id: "1:2" },
    ]);
    expect(withPaths(brief, "/").map((e) => e.path)).toEqual(["/src", "/plain.txt", "/b\ufffd", "/link"]);
    expect(withPaths(brief, "rel//").map((e) => e.path)).toEqual(["rel//src", "rel//plain.txt", "rel//b\ufffd", "rel//link"]);
    expect(withPaths({ names: [], details: [] }, "/p")).toEqual([]);
  });

  it("indents 14 px per level after 12 px", () => {
    expect([1, 2, 3].map(rowIndent)).toEqual([26, 40, 54]);
  });
});
