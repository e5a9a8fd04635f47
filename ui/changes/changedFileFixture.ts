// Test support: a changed file as the status lists it, modified by one line unless told otherwise.
import type { ChangedFile } from "../git/gitStatus";

export const changedFile = (path: string, extra: Partial<ChangedFile> = {}): ChangedFile => ({
  path,
  mark: "modified",
  added: 1,
  removed: 1,
  binary: false,
  ...extra,
});
