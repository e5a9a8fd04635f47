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

/** A brief listing: the names in order, and what else applies to the entries that are not plain files. */
export interface BriefListing {
  names: string[];
  /** In order of `at`, the entry's index in `names`. */
  details: Array<Omit<Partial<FileEntry>, "name" | "path"> & { at: number }>;
}

export function isBriefListing(value: unknown): value is BriefListing {
  const listing = value as BriefListing | null;
  return typeof listing === "object" && listing !== null && Array.isArray(listing.names) && Array.isArray(listing.details);
}

/** The entries of a brief listing of the folder shown as `folderPath`, with their paths, as the core joins them. */
export function withPaths({ names, details }: BriefListing, folderPath: string): FileEntry[] {
  const prefix = folderPath.endsWith("/") ? folderPath : `${folderPath}/`;
  const entries: FileEntry[] = new Array(names.length);
  let next = 0;
  for (let at = 0; at < names.length; at++) {
    const name = names[at];
    const detail = details[next];
    if (detail?.at !== at) {
      entries[at] = { name, path: prefix + name, is_dir: false };
      continue;
    }
    next++;
    const { at: _, ...more } = detail;
    entries[at] = { ...more, name, path: prefix + name, is_dir: detail.is_dir === true };
  }
  return entries;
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

/** The rows shown, top to bottom, made only when asked for: a folder of fifty thousand entries costs no more than one of fifty until its rows are drawn. */
export interface TreeRows {
  readonly count: number;
  /** The row at this index, 0 <= index < count. */
  at(index: number): TreeRow;
  /** The open folders shown (every folder above them open too), top to bottom. */
  readonly open: readonly TreeNode[];
}

/** The children of an open folder (or the top level), and where its open subfolders put their rows. */
interface Block {
  nodes: readonly TreeNode[];
  depth: number;
  /** Row index of the folder these are the children of; -1 at the top level. */
  parent: number;
  /** Row index of the first child. */
  start: number;
  /** Identities of the folders open on the way down to here. */
  ids: readonly string[];
  /** The open subfolders, top to bottom. */
  opens: Open[];
}

interface Open {
  /** Index among its block's nodes. */
  index: number;
  row: number;
  node: TreeNode;
  key: string;
  /** Rows below its own: its loading row and its block's. */
  size: number;
  block: Block | null;
}

function openBlock(nodes: readonly TreeNode[], depth: number, parent: number, start: number, ids: readonly string[], expanded: ExpandedSet): { block: Block; size: number } {
  const block: Block = { nodes, depth, parent, start, ids, opens: [] };
  let extra = 0;
  nodes.forEach((node, index) => {
    if (!isFolder(node.entry)) return;
    const key = entryKey(node.entry);
    const id = node.entry.dir_id;
    if (!expanded.has(key) || (id !== undefined && ids.includes(id))) return;
    const row = start + index + extra;
    const loading = node.loading ? 1 : 0;
    const inner = node.children
      ? openBlock(node.children, depth + 1, row, row + 1 + loading, id !== undefined ? [...ids, id] : ids, expanded)
      : null;
    const size = loading + (inner?.size ?? 0);
    block.opens.push({ index, row, node, key, size, block: inner?.block ?? null });
    extra += size;
  });
  return { block, size: nodes.length + extra };
}

/** The last open folder whose row is at or before this one, or undefined. */
function openAtOrBefore(opens: readonly Open[], row: number): Open | undefined {
  let low = 0;
  let high = opens.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (opens[middle].row <= row) low = middle + 1;
    else high = middle;
  }
  return opens[low - 1];
}

function rowAt(top: Block, index: number): TreeRow {
  let block = top;
  for (;;) {
    const open = openAtOrBefore(block.opens, index);
    if (open && index === open.row) {
      return { kind: "node", node: open.node, key: open.key, depth: block.depth, expanded: true, looped: false, parent: block.parent };
    }
    if (open && index <= open.row + open.size) {
      if (open.node.loading && index === open.row + 1) return { kind: "loading", key: open.key, parent: open.row };
      block = open.block!;
      continue;
    }
    const child = open ? open.index + index - open.row - open.size : index - block.start;
    const node = block.nodes[child];
    const id = node.entry.dir_id;
    const looped = isFolder(node.entry) && id !== undefined && block.ids.includes(id);
    return { kind: "node", node, key: entryKey(node.entry), depth: block.depth, expanded: false, looped, parent: block.parent };
  }
}

/**
 * The rows shown: top-level nodes have depth 1. A folder whose identity is already open above
 * it (reached again through a link) is not opened again.
 */
export function treeRows(tree: readonly TreeNode[], expanded: ExpandedSet): TreeRows {
  const { block, size } = openBlock(tree, 1, -1, 0, [], expanded);
  const open: TreeNode[] = [];
  const collect = (at: Block) => {
    for (const folder of at.opens) {
      open.push(folder.node);
      if (folder.block) collect(folder.block);
    }
  };
  collect(block);
  return {
    count: size,
    open,
    at(index) {
      if (!(index >= 0 && index < size)) throw new RangeError(`no tree row ${index} of ${size}`);
      return rowAt(block, index);
    },
  };
}

/** Open folders that are shown: those the tree keeps current. */
export function shownFolders(rows: TreeRows): FileEntry[] {
  return rows.open.map((node) => node.entry);
}

/** Open folders shown but never listed: each is listed once it shows (a restored tree). */
export function foldersToList(rows: TreeRows): FileEntry[] {
  return rows.open.filter((node) => !node.children && !node.loading).map((node) => node.entry);
}

export function rowIndent(depth: number): number {
  return 12 + 14 * depth;
}
