import { useEffect, useState } from "react";
import { invoke, listen } from "../bridge";
import type { FileKind } from "../workspace/types";
import { createFileWatch } from "./fileWatch";
import { LOADING, loadFile, releaseFile, type FileContent } from "./loadFile";
import { afterReload } from "./videoReload";

const fileWatch = createFileWatch(invoke, listen);

/**
 * Loads the file at mount and whenever its path, kind or MIME type changes, and again whenever
 * the file changes on disk. A load that finishes after unmount or after its inputs changed
 * applies nothing; until the current inputs' first load finishes, the window shows "loading".
 * A reload keeps the old content in place until the new one is read, so the view keeps its
 * scroll position.
 * What a load holds in the core (a video's URL) is let go when the window closes, its inputs
 * change or the file is read again, or at once if that came first.
 */
export function useFileContent(
  path: string | undefined,
  kind: FileKind,
  mime: string | undefined,
  pathBase64?: string,
): FileContent {
  const inputs = `${kind}\u0000${mime ?? ""}\u0000${path ?? ""}\u0000${pathBase64 ?? ""}`;
  const [loaded, setLoaded] = useState<{ inputs: string; content: FileContent } | null>(null);
  const [version, setVersion] = useState(0);

  useEffect(() => {
    if (path === undefined) return;
    return fileWatch.follow({ path, path_base64: pathBase64 }, () => setVersion((v) => v + 1));
  }, [path, pathBase64]);

  useEffect(() => {
    let current = true;
    let held: FileContent | null = null;
    void loadFile(invoke, path, kind, mime, pathBase64).then((content) => {
      if (!current) return releaseFile(invoke, content);
      held = content;
      setLoaded((shown) => ({ inputs, content: afterReload(kind, shown?.inputs === inputs ? shown.content : null, content) }));
    });
    return () => {
      current = false;
      if (held) releaseFile(invoke, held);
    };
  }, [inputs, path, kind, mime, pathBase64, version]);

  return loaded?.inputs === inputs ? loaded.content : LOADING;
}
