import { useEffect, useState } from "react";
import { highlightedBefore, highlightInWorker } from "./highlighter";
import { languageForPath } from "./languageMap";

/**
 * The highlighter's markup for `text` in pieces (one per line when `perLine`), or null while it
 * is being made (or when `wanted` is false). Markup made for an earlier text or path is never
 * returned. A text highlighted lately has its colour in the first render: rows shown plain and
 * coloured a task later would be laid out twice before the first frame.
 */
export function useHighlight(wanted: boolean, text: string, path: string, perLine = false): string[] | null {
  const [result, setResult] = useState<{ text: string; path: string; pieces: string[] } | null>(null);
  const fresh = wanted && result?.text === text && result.path === path ? result.pieces : null;
  const known = wanted && fresh === null ? (highlightedBefore(text, languageForPath(path), perLine) ?? null) : null;

  useEffect(() => {
    if (!wanted || known !== null) return;
    let current = true;
    highlightInWorker(text, languageForPath(path), perLine).then(
      (pieces) => {
        if (current) setResult({ text, path, pieces });
      },
      // Without a worker the text stays readable, only uncoloured.
      () => {},
    );
    return () => {
      current = false;
    };
  }, [wanted, known, text, path, perLine]);

  return fresh ?? known;
}
