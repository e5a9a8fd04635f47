// Git marks for the file tree: from the core's status entries to one mark per path, with a
// folder marked when something below it changed.

import type { GitMark, GitStatus } from "../git/gitStatus";

export const MARK_LETTER: Record<GitMark, string> = {
  modified: "M",
  added: "A",
  deleted: "D",
  renamed: "R",
  untracked: "U",
  conflicted: "C",
};

// What a folder shows when several things below it changed: the one most in need of a look.
const FOLDER_ORDER: readonly GitMark[] = ["conflicted", "modified", "deleted", "renamed", "added", "untracked"];

export interface GitMarks {
  files: ReadonlyMap<string, GitMark>;
  folders: ReadonlyMap<string, GitMark>;
  /** Untracked folders, each ending in "/": everything below them is untracked too. */
  untrackedFolders: readonly string[];
}

export const NO_MARKS: GitMarks = { files: new Map(), folders: new Map(), untrackedFolders: [] };

const stronger = (a: GitMark | undefined, b: GitMark) =>
  a === undefined || FOLDER_ORDER.indexOf(b) < FOLDER_ORDER.indexOf(a) ? b : a;

export function marksFromStatus(status: GitStatus | null): GitMarks {
  if (status?.state !== "ok") return NO_MARKS;
  const files = new Map<string, GitMark>();
  const folders = new Map<string, GitMark>();
  const untrackedFolders: string[] = [];
  for (const { path, mark } of status.entries) {
    let parentEnd = path.endsWith("/") ? path.length - 1 : path.length;
    if (path.endsWith("/")) {
      untrackedFolders.push(path);
      folders.set(path.slice(0, -1), stronger(folders.get(path.slice(0, -1)), mark));
    } else files.set(path, mark);
    // Every folder above it, up to (not including) the project's own folder.
    while ((parentEnd = path.lastIndexOf("/", parentEnd - 1)) > 0) {
      const folder = path.slice(0, parentEnd);
      folders.set(folder, stronger(folders.get(folder), mark));
    }
  }
  return { files, folders, untrackedFolders };
}

/** The mark of a path from the project's folder, or undefined when it did not change. */
export function markOf(marks: GitMarks, path: string, isFolder: boolean): GitMark | undefined {
  const own = isFolder ? marks.folders.get(path) : marks.files.get(path);
  if (own !== undefined) return own;
  return marks.untrackedFolders.some((folder) => path.startsWith(folder)) ? "untracked" : undefined;
}

/** A tree path from the project's folder, or null for one outside it (or the folder itself). */
export function projectRelative(projectPath: string, path: string): string | null {
  const base = projectPath.endsWith("/") ? projectPath : `${projectPath}/`;
  return path.startsWith(base) && path.length > base.length ? path.slice(base.length) : null;
}
