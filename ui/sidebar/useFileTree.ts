import { useCallback, useEffect, useRef, useState } from "react";
import type { Invoke } from "../workspace/types";
import {
  beginExpand,
  collapseFolder,
  finishExpand,
  nodesFromEntries,
  visibleRows,
  type FileEntry,
  type TreeNode,
} from "./treeState";

/**
 * The project's lazily listed file tree. The root is listed again whenever the project path
 * changes; a folder is listed every time it is expanded.
 */
export function useFileTree(projectPath: string, invoke: Invoke, onOpenFile: (path: string) => void) {
  const [tree, setTree] = useState<TreeNode[]>([]);
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  // Typing a path lists every prefix; only the newest root listing may land.
  const rootRequest = useRef(0);

  /** Rejects when the folder cannot be listed; the tree then keeps what it showed. */
  const listRoot = useCallback(
    async (path: string) => {
      const request = ++rootRequest.current;
      const entries = (await invoke("list_dir", { path })) as FileEntry[];
      if (request === rootRequest.current) setTree(nodesFromEntries(entries));
    },
    [invoke],
  );

  useEffect(() => {
    if (projectPath === "") {
      rootRequest.current++;
      setTree([]);
      return;
    }
    listRoot(projectPath).catch(() => {});
  }, [projectPath, listRoot]);

  const clickNode = (node: TreeNode) => {
    const { path, is_dir } = node.entry;
    setSelectedPath(path);
    if (!is_dir) {
      onOpenFile(path);
      return;
    }
    if (node.expanded) {
      setTree((current) => collapseFolder(current, path));
      return;
    }
    setTree((current) => beginExpand(current, path));
    invoke("list_dir", { path })
      .then(
        (entries) => entries as FileEntry[],
        () => null,
      )
      .then((entries) => setTree((current) => finishExpand(current, path, entries)));
  };

  return { rows: visibleRows(tree), selectedPath, clickNode, listRoot };
}
