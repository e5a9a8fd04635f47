import { workerCalls } from "./workerCalls";

export interface HighlightRequest {
  text: string;
  language: string | null;
}

const call = workerCalls<HighlightRequest, string[]>(
  () => new Worker(new URL("./highlight.worker.ts", import.meta.url), { type: "module" }),
);

/**
 * The highlighter's markup for `text`, with `language` or by automatic detection when null,
 * in well-formed pieces cut at line ends. The work runs in a worker.
 */
export function highlightInWorker(text: string, language: string | null): Promise<string[]> {
  return call({ text, language });
}
