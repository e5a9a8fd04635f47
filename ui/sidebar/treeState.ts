/** One directory entry as the core lists it. */
export interface FileEntry {
  name: string;
  path: string;
  is_dir: boolean;
  /** The path's exact bytes in Base64, when they are not UTF-8 and `path` shows them lossily. */
  path_base64?: string;
  /** A link whose target is a folder: it opens as a folder. */
  link_dir?: boolean;
  /** "device:inode" of a folder, or of a link's target folder. */
  dir_id?: string;
}

/** An entry of a brief listing: its path is the listed folder's joined with its name. */
export type BriefEntry = Omit<FileEntry, "path">;

/** Entries of a brief listing of the folder shown as `folderPath`, with their paths, as the core joins them. */
export function withPaths(entries: readonly BriefEntry[], folderPath: string): FileEntry[] {
  const prefix = folderPath.endsWith("/") ? folderPath : `${folderPath}/`;
  // The plain entry built member by member: copying with a spread costs several times more
  // over a folder of fifty thousand entries.
  return entries.map((entry) =>
    entry.path_base64 === undefined && entry.link_dir === undefined && entry.dir_id === undefined
      ? { name: entry.name, path: prefix + entry.name, is_dir: entry.is_dir }
      : { ...entry, path: prefix + entry.name },
  );
}

export interface TreeNode {
  entry: FileEntry;
  /** True while the folder's children are being listed. */
  loading?: boolean;
  /** Absent until the folder was first listed. */
  children?: TreeNode[];
}

/** Which folders are open, by entryKey. */
export type ExpandedSet = ReadonlySet<string>;

export type TreeRow =
  | {
      kind: "node";
      node: TreeNode;
      key: string;
      depth: number;
      expanded: boolean;
      /** A folder already open above it on the way down (a link loop): shown, never opened. */
      looped: boolean;
      /** Index of the row of the folder this row is in; -1 at the top level. */
      parent: number;
    }
  | { kind: "loading"; key: string; parent: number };

/**
 * What names an entry in the tree. Two names that are not UTF-8 may show the same, so those
 * are told apart by their exact bytes.
 */
export function entryKey(entry: FileEntry): string {
  return entry.path_base64 !== undefined ? `bytes:${entry.path_base64}` : entry.path;
}

/** The arguments that name this entry's path to the core exactly. */
export function pathArgs(entry: FileEntry): { path: string; pathBase64?: string } {
  return entry.path_base64 !== undefined ? { path: entry.path, pathBase64: entry.path_base64 } : { path: entry.path };
}

export function isFolder(entry: FileEntry): boolean {
  return entry.is_dir || entry.link_dir === true;
}

/** New nodes for a listing; a child listed before keeps its own listing (and so its open folders). */
export function nodesFromEntries(entries: readonly FileEntry[], before: readonly TreeNode[] = []): TreeNode[] {
  if (before.length === 0) return entries.map((entry) => ({ entry }));
  const kept = new Map(before.filter((node) => node.children).map((node) => [entryKey(node.entry), node]));
  return entries.map((entry) => {
    const old = kept.get(entryKey(entry));
    return old ? { ...old, entry } : { entry };
  });
}

/** Applies `change` to the node with this key, wherever it is; other nodes are shared. */
function updateNode(tree: TreeNode[], key: string, change: (node: TreeNode) => TreeNode): TreeNode[] {
  let changed = false;
  const next = tree.map((node) => {
    if (entryKey(node.entry) === key) {
      changed = true;
      return change(node);
    }
    if (!node.children) return node;
    const children = updateNode(node.children, key, change);
    if (children === node.children) return node;
    changed = true;
    return { ...node, children };
  });
  return changed ? next : tree;
}

export function beginListing(tree: TreeNode[], key: string): TreeNode[] {
  return updateNode(tree, key, (node) => ({ ...node, loading: true }));
}

/** A failed listing (null) leaves the folder open and empty. */
export function finishListing(tree: TreeNode[], key: string, entries: readonly FileEntry[] | null): TreeNode[] {
  return updateNode(tree, key, (node) => ({
    ...node,
    loading: false,
    children: nodesFromEntries(entries ?? [], node.children),
  }));
}

/**
 * The rows shown, top to bottom: top-level nodes have depth 1. A folder whose identity is
 * already open above it (reached again through a link) is not opened again.
 */
export function visibleRows(tree: readonly TreeNode[], expanded: ExpandedSet): TreeRow[] {
  const rows: TreeRow[] = [];
  const openIds: string[] = [];
  const add = (nodes: readonly TreeNode[], depth: number, parent: number) => {
    for (const node of nodes) {
      const key = entryKey(node.entry);
      const id = node.entry.dir_id;
      const looped = id !== undefined && openIds.includes(id);
      const open = isFolder(node.entry) && !looped && expanded.has(key);
      const index = rows.length;
      rows.push({ kind: "node", node, key, depth, expanded: open, looped, parent });
      if (!open) continue;
      if (node.loading) rows.push({ kind: "loading", key, parent: index });
      if (!node.children) continue;
      if (id !== undefined) openIds.push(id);
      add(node.children, depth + 1, index);
      if (id !== undefined) openIds.pop();
    }
  };
  add(tree, 1, -1);
  return rows;
}

/** Open folders that are shown (every folder above them open too): those the tree keeps current. */
export function shownFolders(rows: readonly TreeRow[]): FileEntry[] {
  const folders: FileEntry[] = [];
  for (const row of rows) if (row.kind === "node" && row.expanded) folders.push(row.node.entry);
  return folders;
}

/** Open folders shown but never listed: each is listed once it shows (a restored tree). */
export function foldersToList(rows: readonly TreeRow[]): FileEntry[] {
  const folders: FileEntry[] = [];
  for (const row of rows) {
    if (row.kind === "node" && row.expanded && !row.node.children && !row.node.loading) folders.push(row.node.entry);
  }
  return folders;
}

export function rowIndent(depth: number): number {
  return 12 + 14 * depth;
}
