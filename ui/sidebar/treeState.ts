/** One directory entry as the core lists it. */
export interface FileEntry {
  name: string;
  path: string;
  is_dir: boolean;
}

export interface TreeNode {
  entry: FileEntry;
  expanded?: boolean;
  /** True while the folder's children are being listed. */
  loading?: boolean;
  /** Absent until the folder was first listed. */
  children?: TreeNode[];
}

export type TreeRow =
  | { kind: "node"; node: TreeNode; depth: number }
  | { kind: "loading"; path: string };

export function nodesFromEntries(entries: readonly FileEntry[]): TreeNode[] {
  return entries.map((entry) => ({ entry }));
}

/** Applies `change` to the node with this path, wherever it is; other nodes are shared. */
function updateNode(tree: TreeNode[], path: string, change: (node: TreeNode) => TreeNode): TreeNode[] {
  return tree.map((node) => {
    if (node.entry.path === path) return change(node);
    if (!node.children) return node;
    const children = updateNode(node.children, path, change);
    return children.some((child, i) => child !== node.children![i]) ? { ...node, children } : node;
  });
}

/** Hides a folder's children; they are kept for the next expansion. */
export function collapseFolder(tree: TreeNode[], path: string): TreeNode[] {
  return updateNode(tree, path, (node) => ({ ...node, expanded: false }));
}

export function beginExpand(tree: TreeNode[], path: string): TreeNode[] {
  return updateNode(tree, path, (node) => ({ ...node, expanded: true, loading: true }));
}

/** A failed listing (null) leaves the folder open and empty. */
export function finishExpand(tree: TreeNode[], path: string, entries: readonly FileEntry[] | null): TreeNode[] {
  return updateNode(tree, path, (node) => ({ ...node, loading: false, children: nodesFromEntries(entries ?? []) }));
}

/** The rows shown, top to bottom: top-level nodes have depth 1. */
export function visibleRows(tree: readonly TreeNode[], depth = 1): TreeRow[] {
  const rows: TreeRow[] = [];
  for (const node of tree) {
    rows.push({ kind: "node", node, depth });
    if (!node.expanded) continue;
    if (node.loading) rows.push({ kind: "loading", path: node.entry.path });
    if (node.children) rows.push(...visibleRows(node.children, depth + 1));
  }
  return rows;
}

export function rowIndent(depth: number): number {
  return 12 + 14 * depth;
}
