import { useEffect, useState } from "react";
import { highlightedBefore, highlightInWorker } from "./highlighter";
import { languageForPath } from "./languageMap";

/**
 * The highlighter's markup for `text` in pieces (one per line when `perLine`), or null while it
 * is being made (or when `wanted` is false); at once when the same text was highlighted lately.
 * Markup made for an earlier text or path is never returned.
 */
export function useHighlight(wanted: boolean, text: string, path: string, perLine = false): string[] | null {
  const [result, setResult] = useState<{ text: string; path: string; pieces: string[] } | null>(null);
  const language = languageForPath(path);
  const known = wanted ? highlightedBefore(text, language, perLine) : undefined;

  useEffect(() => {
    if (!wanted || known) return;
    let current = true;
    highlightInWorker(text, language, perLine).then(
      (pieces) => {
        if (current) setResult({ text, path, pieces });
      },
      // Without a worker the text stays readable, only uncoloured.
      () => {},
    );
    return () => {
      current = false;
    };
  }, [wanted, known, text, path, language, perLine]);

  if (!wanted) return null;
  return result?.text === text && result.path === path ? result.pieces : (known ?? null);
}
