import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Invoke } from "../workspace/types";
import { watchArgs, type SubscribeFolderChanges } from "./folderChanges";
import {
  beginListing,
  entryKey,
  finishListing,
  foldersToList,
  isBriefListing,
  isFolder,
  nodesFromEntries,
  pathArgs,
  shownFolders,
  treeRows,
  withPaths,
  type FileEntry,
  type TreeNode,
  type TreeRow,
} from "./treeState";

/**
 * A brief listing of the folder as entries with their paths, or null when it cannot be listed.
 * Taking in a big reply (its parse) and making its entries are two page tasks, not one long one.
 */
async function listEntries(invoke: Invoke, args: Record<string, unknown>, folderPath: string): Promise<FileEntry[] | null> {
  const listing = await invoke("list_dir", { ...args, brief: true });
  if (!isBriefListing(listing)) return null;
  if (listing.names.length > LARGE_LISTING) await new Promise((resolve) => setTimeout(resolve, 0));
  return withPaths(listing, folderPath);
}

/** Entries beyond which a listing's parts go in tasks of their own. */
const LARGE_LISTING = 2000;

export interface FileTreeOptions {
  projectPath: string;
  invoke: Invoke;
  onOpenFile: (path: string, pathBase64?: string) => void;
  /** Keys of the open folders: kept with the project's layout. */
  expanded: readonly string[];
  onExpandedChange: (key: string, open: boolean) => void;
  subscribeFolderChanges: SubscribeFolderChanges;
}

/**
 * The project's file tree, kept current with the disk: the root and every shown open folder
 * are watched, and a folder is listed again when the core tells of a change in it, and every
 * time it is opened. Open folders that were never listed (a reopened project) are listed as
 * they come into view.
 */
export function useFileTree({ projectPath, invoke, onOpenFile, expanded, onExpandedChange, subscribeFolderChanges }: FileTreeOptions) {
  const [tree, setTree] = useState<TreeNode[]>([]);
  const [selectedKey, setSelectedKey] = useState<string | null>(null);
  // Typing a path lists every prefix; only the newest root listing may land.
  const rootRequest = useRef(0);

  /** Rejects when the folder cannot be listed; the tree then keeps what it showed. */
  const listRoot = useCallback(
    async (path: string) => {
      const request = ++rootRequest.current;
      const listed = await listEntries(invoke, { path }, path);
      if (!listed) throw new Error("list_dir gave no listing");
      if (request === rootRequest.current) setTree((current) => nodesFromEntries(listed, current));
    },
    [invoke],
  );

  const listFolder = useCallback(
    (folder: FileEntry) => {
      const key = entryKey(folder);
      setTree((current) => beginListing(current, key));
      listEntries(invoke, pathArgs(folder), folder.path)
        .catch(() => null)
        .then((entries) => setTree((current) => finishListing(current, key, entries)));
    },
    [invoke],
  );

  useEffect(() => {
    rootRequest.current++;
    setTree([]);
    if (projectPath !== "") listRoot(projectPath).catch(() => {});
  }, [projectPath, listRoot]);

  const expandedSet = useMemo(() => new Set(expanded), [expanded]);
  const rows = useMemo(() => treeRows(tree, expandedSet), [tree, expandedSet]);

  useEffect(() => {
    for (const folder of foldersToList(rows)) listFolder(folder);
  }, [rows, listFolder]);

  // Asked again only when the set of watched folders changes, not on every listing.
  const watched = useMemo(() => {
    const folders = projectPath === "" ? [] : [{ name: "", path: projectPath, is_dir: true }, ...shownFolders(rows)];
    return JSON.stringify(watchArgs(folders));
  }, [projectPath, rows]);
  useEffect(() => {
    invoke("watch_dirs", JSON.parse(watched) as Record<string, unknown>).catch(() => {});
  }, [watched, invoke]);

  const latest = useRef({ rows, projectPath });
  latest.current = { rows, projectPath };
  useEffect(
    () =>
      subscribeFolderChanges((key) => {
        const { rows, projectPath } = latest.current;
        if (key === projectPath) {
          listRoot(projectPath).catch(() => {});
          return;
        }
        const folder = shownFolders(rows).find((entry) => entryKey(entry) === key);
        if (folder) listFolder(folder);
      }),
    [subscribeFolderChanges, listRoot, listFolder],
  );

  const clickRow = (row: Extract<TreeRow, { kind: "node" }>) => {
    const { entry } = row.node;
    setSelectedKey(row.key);
    if (!isFolder(entry)) {
      onOpenFile(entry.path, entry.path_base64);
      return;
    }
    if (row.looped) return;
    if (row.expanded) {
      onExpandedChange(row.key, false);
      return;
    }
    onExpandedChange(row.key, true);
    listFolder(entry);
  };

  return { rows, selectedKey, clickRow, listRoot };
}
