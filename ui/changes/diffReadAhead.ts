// Which changed files have their diff read before they are selected, so that selecting one shows
// a diff at once; the selected file is read again all the same, and its newer diff replaces it.
import type { ChangedFile } from "../git/gitStatus";

/** Only the first few files of the list are read ahead: a long list costs no more than these. */
export const READ_AHEAD_FILES = 8;
/** Of those, the first few also have their diff read into rows and coloured ahead. */
export const READIED_FILES = 2;
/** A file with more changed lines than this is read only when selected. */
export const READ_AHEAD_MOST_LINES = 20000;

/** A file as the list tells it: a diff read for another version of it is read ahead again. */
export function fileVersion(file: ChangedFile): string {
  return JSON.stringify([file.mark, file.from ?? null, file.added, file.removed, file.binary]);
}

/**
 * The files to read ahead, in list order: of the first `limit` text files with known counts up
 * to READ_AHEAD_MOST_LINES changed lines, those without a diff read for their version in `read`
 * (path to version).
 */
export function filesToReadAhead(
  files: readonly ChangedFile[],
  read: ReadonlyMap<string, string>,
  limit = READ_AHEAD_FILES,
): ChangedFile[] {
  return files
    .filter(
      (file) =>
        !file.binary &&
        file.added !== null &&
        file.removed !== null &&
        file.added + file.removed <= READ_AHEAD_MOST_LINES,
    )
    .slice(0, limit)
    .filter((file) => read.get(file.path) !== fileVersion(file));
}
