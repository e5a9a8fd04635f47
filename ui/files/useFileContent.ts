import { useEffect, useState } from "react";
import { invoke, listen } from "../bridge";
import type { FileKind } from "../workspace/types";
import { createFileWatch } from "./fileWatch";
import { LOADING, loadFile, type FileContent } from "./loadFile";

const fileWatch = createFileWatch(invoke, listen);

/**
 * Loads the file at mount and whenever its path, kind or MIME type changes, and again whenever
 * the file changes on disk. A load that finishes after unmount or after its inputs changed
 * applies nothing; until the current inputs' first load finishes, the window shows "loading".
 * A reload keeps the old content in place until the new one is read, so the view keeps its
 * scroll position.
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
    void loadFile(invoke, path, kind, mime, pathBase64).then((content) => {
      if (current) setLoaded({ inputs, content });
    });
    return () => {
      current = false;
    };
  }, [inputs, path, kind, mime, pathBase64, version]);

  return loaded?.inputs === inputs ? loaded.content : LOADING;
}
