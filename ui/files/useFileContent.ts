import { useEffect, useState } from "react";
import { invoke } from "../bridge";
import type { FileKind } from "../workspace/types";
import { LOADING, loadFile, type FileContent } from "./loadFile";

/**
 * Loads the file at mount and whenever its path, kind or MIME type changes. A load that
 * finishes after unmount or after its inputs changed applies nothing; until the current
 * inputs' load finishes, the window shows "loading".
 */
export function useFileContent(
  path: string | undefined,
  kind: FileKind,
  mime: string | undefined,
  pathBase64?: string,
): FileContent {
  const inputs = `${kind}\u0000${mime ?? ""}\u0000${path ?? ""}\u0000${pathBase64 ?? ""}`;
  const [loaded, setLoaded] = useState<{ inputs: string; content: FileContent } | null>(null);

  useEffect(() => {
    let current = true;
    void loadFile(invoke, path, kind, mime, pathBase64).then((content) => {
      if (current) setLoaded({ inputs, content });
    });
    return () => {
      current = false;
    };
  }, [inputs, path, kind, mime, pathBase64]);

  return loaded?.inputs === inputs ? loaded.content : LOADING;
}
