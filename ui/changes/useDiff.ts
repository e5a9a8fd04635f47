import { useEffect, useState } from "react";
import { invoke } from "../bridge";
import { loadErrorText } from "../files/loadErrorText";
import { TEXT_READ_LIMIT } from "../files/loadFile";
import type { ChangedFile } from "../git/gitStatus";

export type DiffAnswer =
  | { status: "loading" }
  | { status: "error"; error: string }
  | { status: "tooLarge"; oldSize: number | null; newSize: number | null }
  | { status: "ready"; diff: string; binary: boolean; oldSize: number | null; newSize: number | null };

/**
 * The selected file's diff against HEAD, read again whenever `file` is a new answer from the
 * status (the file changed). A file past the viewer's text limit is not read at all.
 */
export function useDiff(projectPath: string, file: ChangedFile | null): DiffAnswer | null {
  const [answer, setAnswer] = useState<{ file: ChangedFile; diff: DiffAnswer } | null>(null);
  useEffect(() => {
    if (file === null) return;
    let current = true;
    const args = {
      projectPath,
      path: file.path,
      from: file.from,
      untracked: file.mark === "untracked",
      maxBytes: TEXT_READ_LIMIT,
    };
    invoke<Record<string, unknown>>("git_diff", args).then(
      (reply): DiffAnswer =>
        reply.tooLarge === true
          ? { status: "tooLarge", oldSize: reply.oldSize as number | null, newSize: reply.newSize as number | null }
          : {
              status: "ready",
              diff: typeof reply.diff === "string" ? reply.diff : "",
              binary: reply.binary === true,
              oldSize: (reply.oldSize as number | null) ?? null,
              newSize: (reply.newSize as number | null) ?? null,
            },
      (failure: unknown): DiffAnswer => ({ status: "error", error: loadErrorText(failure) }),
    ).then((diff) => {
      if (current) setAnswer({ file, diff });
    });
    return () => {
      current = false;
    };
  }, [projectPath, file]);
  if (file === null) return null;
  // The last diff of the same path stays shown while a newer one is read, so the view does not jump.
  if (answer && answer.file.path === file.path) return answer.diff;
  return { status: "loading" };
}
