// The core tells which watched folder gained, lost or renamed an entry; the tree lists it again.
import { listen } from "../bridge";
import { entryKey, type FileEntry } from "./treeState";

export const FOLDER_CHANGED_EVENT = "files:changed";

/** The changed folder, as the core names it: a path, with its exact bytes when they are not UTF-8. */
export interface FolderChange {
  path: string;
  path_base64?: string;
}

export type SubscribeFolderChanges = (listener: (folderKey: string) => void) => () => void;

/** The tree key of the changed folder: the same key its entry has. */
export function changedFolderKey(change: FolderChange): string {
  return entryKey({ name: "", path: change.path, is_dir: true, path_base64: change.path_base64 });
}

/** What the core is asked to watch: text paths, and paths that are not UTF-8 as their bytes. */
export function watchArgs(folders: readonly FileEntry[]): { paths: string[]; pathsBase64: string[] } {
  const paths: string[] = [];
  const pathsBase64: string[] = [];
  for (const folder of folders) {
    if (folder.path_base64 !== undefined) pathsBase64.push(folder.path_base64);
    else paths.push(folder.path);
  }
  return { paths, pathsBase64 };
}

/** Folder changes from the core's event channel. */
export const subscribeFolderChanges: SubscribeFolderChanges = (listener) => {
  let stop: (() => void) | null = null;
  let stopped = false;
  void listen<FolderChange>(FOLDER_CHANGED_EVENT, ({ payload }) => listener(changedFolderKey(payload))).then((unlisten) => {
    if (stopped) unlisten();
    else stop = unlisten;
  });
  return () => {
    stopped = true;
    stop?.();
  };
};
