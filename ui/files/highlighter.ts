import { recentResults } from "./recentResults";
import { workerCalls } from "./workerCalls";

export interface HighlightRequest {
  text: string;
  language: string | null;
  /** Answer with one markup string per line instead of pieces of many lines. */
  perLine?: boolean;
}

const call = workerCalls<HighlightRequest, string[]>(
  () => new Worker(new URL("./highlight.worker.ts", import.meta.url), { type: "module" }),
);

// A text shown again (a diff selected again, both sides of it) takes its colour from here rather
// than from another run of the worker, which costs the page's machine far more than the memory.
const recent = recentResults<string[]>(8);
const recentKey = (text: string, language: string | null, perLine: boolean) => `${language}\0${perLine}\0${text}`;

/** The markup `highlightInWorker` gave lately for the same request, if it is still kept. */
export function highlightedBefore(text: string, language: string | null, perLine = false): string[] | undefined {
  return recent.get(recentKey(text, language, perLine));
}

/**
 * The highlighter's markup for `text`, with `language` or by automatic detection when null,
 * in well-formed pieces cut at line ends (each one line when `perLine`). The work runs in a
 * worker.
 */
export async function highlightInWorker(text: string, language: string | null, perLine = false): Promise<string[]> {
  const known = highlightedBefore(text, language, perLine);
  if (known) return known;
  const pieces = await call({ text, language, perLine });
  recent.set(recentKey(text, language, perLine), pieces);
  return pieces;
}
