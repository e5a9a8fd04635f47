import { useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { loadErrorText } from "../files/loadErrorText";
import { TEXT_READ_LIMIT } from "../files/loadFile";
import type { ChangedFile } from "../git/gitStatus";
import { READIED_FILES, fileVersion, filesToReadAhead } from "./diffReadAhead";
import { readyDiff } from "./preparedDiffs";

export type DiffAnswer =
  | { status: "loading" }
  | { status: "error"; error: string }
  | { status: "tooLarge"; oldSize: number | null; newSize: number | null }
  | { status: "ready"; diff: string; binary: boolean; oldSize: number | null; newSize: number | null };

/** A file's diff against HEAD from the core. A file past the viewer's text limit is not read at all. */
function readDiff(projectPath: string, file: ChangedFile): Promise<DiffAnswer> {
  const args = {
    projectPath,
    path: file.path,
    from: file.from,
    untracked: file.mark === "untracked",
    maxBytes: TEXT_READ_LIMIT,
  };
  return invoke<Record<string, unknown>>("git_diff", args).then(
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
  );
}

/** How long after it is shown a diff read ahead is read again, to show the file's latest. */
export const RECHECK_DELAY_MS = 200;

const sameAnswer = (a: DiffAnswer, b: DiffAnswer) => JSON.stringify(a) === JSON.stringify(b);

interface ReadDiff {
  version: string;
  diff: DiffAnswer;
}

/**
 * The selected file's diff against HEAD, read again whenever `file` is a new answer from the
 * status (the file changed). The first of `files` are read ahead, so that a selected file shows
 * the diff read ahead at once while its own read runs; the very first are made ready to show.
 */
export function useDiff(projectPath: string, files: readonly ChangedFile[], file: ChangedFile | null): DiffAnswer | null {
  const [answer, setAnswer] = useState<{ file: ChangedFile; diff: DiffAnswer } | null>(null);
  const readAhead = useRef<{ projectPath: string; diffs: Map<string, ReadDiff> }>({ projectPath, diffs: new Map() });
  if (readAhead.current.projectPath !== projectPath) readAhead.current = { projectPath, diffs: new Map() };

  useEffect(() => {
    const { diffs } = readAhead.current;
    const listed = new Set(files.map((listedFile) => listedFile.path));
    for (const path of diffs.keys()) if (!listed.has(path)) diffs.delete(path);
    const versions = new Map([...diffs].map(([path, read]) => [path, read.version]));
    // The first files' diffs are also read and coloured ahead; more would push each other out
    // of what the highlighter keeps.
    const readied = new Set(files.slice(0, READIED_FILES).map((listed) => listed.path));
    let current = true;
    // One at a time, so that a selected file's own read never waits behind them.
    void (async () => {
      for (const ahead of filesToReadAhead(files, versions)) {
        const diff = await readDiff(projectPath, ahead);
        if (!current) return;
        if (diff.status !== "error") diffs.set(ahead.path, { version: fileVersion(ahead), diff });
        if (diff.status === "ready" && !diff.binary && readied.has(ahead.path)) await readyDiff(ahead, diff.diff);
      }
    })();
    return () => {
      current = false;
    };
  }, [projectPath, files]);

  useEffect(() => {
    if (file === null) return;
    let current = true;
    // A diff read ahead for this version is shown at once, and checked once its first screen is
    // drawn: running git meanwhile takes the machine's cores from the page as it draws.
    const readAheadShown = readAhead.current.diffs.get(file.path)?.version === fileVersion(file);
    const read = () =>
      void readDiff(projectPath, file).then((diff) => {
        if (!current) return;
        const { diffs } = readAhead.current;
        const known = diffs.get(file.path)?.diff;
        // The same diff again keeps its answer, so the view does not work it out again.
        const kept = known && sameAnswer(known, diff) ? known : diff;
        if (diff.status !== "error") diffs.set(file.path, { version: fileVersion(file), diff: kept });
        setAnswer({ file, diff: kept });
      });
    const timer = setTimeout(read, readAheadShown ? RECHECK_DELAY_MS : 0);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [projectPath, file]);

  if (file === null) return null;
  // The last diff of the same path stays shown while a newer one is read, so the view does not jump.
  if (answer && answer.file.path === file.path) return answer.diff;
  return readAhead.current.diffs.get(file.path)?.diff ?? { status: "loading" };
}
