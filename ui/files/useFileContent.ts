import { useEffect, useState } from "react";
import { invoke } from "../bridge";
import type { FileKind } from "../workspace/types";
import { LOADING, loadFile, releaseFile, type FileContent } from "./loadFile";

/**
 * Loads the file at mount and whenever its path, kind or MIME type changes. A load that
 * finishes after unmount or after its inputs changed applies nothing; until the current
 * inputs' load finishes, the window shows "loading". What a load holds in the core (a video's
 * URL) is let go when the window closes or its inputs change, or at once if that came first.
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
    let held: FileContent | null = null;
    void loadFile(invoke, path, kind, mime, pathBase64).then((content) => {
      if (!current) return releaseFile(invoke, content);
      held = content;
      setLoaded({ inputs, content });
    });
    return () => {
      current = false;
      if (held) releaseFile(invoke, held);
    };
  }, [inputs, path, kind, mime, pathBase64]);

  return loaded?.inputs === inputs ? loaded.content : LOADING;
}
