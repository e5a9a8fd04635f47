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

/**
 * The highlighter's markup for `text`, with `language` or by automatic detection when null,
 * in well-formed pieces cut at line ends (each one line when `perLine`). The work runs in a
 * worker.
 */
export function highlightInWorker(text: string, language: string | null, perLine = false): Promise<string[]> {
  return call({ text, language, perLine });
}
