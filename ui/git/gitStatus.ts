// The core's answer to "what changed in this project since the last commit".

export type GitMark = "modified" | "added" | "deleted" | "renamed" | "untracked" | "conflicted";

export interface GitEntry {
  /** From the project's folder; an untracked folder ends in "/". */
  path: string;
  mark: GitMark;
  /** A rename's old path, when it is inside the project. */
  from?: string;
  path_base64?: string;
}

export type GitStatus = { state: "ok"; entries: GitEntry[] } | { state: "none"; reason: string };

export const GIT_CHANGED_EVENT = "git:changed";

/** A changed file as the Changes window lists it; counts are null when unknown (binary, too big). */
export interface ChangedFile extends GitEntry {
  added: number | null;
  removed: number | null;
  binary: boolean;
}

export type GitChanges = { state: "ok"; files: ChangedFile[] } | { state: "none"; reason: string };
