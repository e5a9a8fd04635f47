// The page's side of the highlighting worker: one worker for all file windows, started on
// first use, with each request answered by its own promise.
import type { HighlightReply, HighlightRequest } from "./highlightMessages";

let worker: Worker | null = null;
let nextId = 1;
const pending = new Map<number, { resolve: (markup: string) => void; reject: (error: Error) => void }>();

function startWorker(): Worker {
  const started = new Worker(new URL("./highlight.worker.ts", import.meta.url), { type: "module" });
  started.onmessage = (event: MessageEvent<HighlightReply>) => {
    const reply = event.data;
    const waiter = pending.get(reply.id);
    if (!waiter) return;
    pending.delete(reply.id);
    if ("markup" in reply) waiter.resolve(reply.markup);
    else waiter.reject(new Error(reply.error));
  };
  started.onerror = (event) => {
    // A worker that cannot run leaves every waiting text unhighlighted; the next request retries.
    for (const waiter of pending.values()) waiter.reject(new Error(event.message || "highlight worker failed"));
    pending.clear();
    started.terminate();
    if (worker === started) worker = null;
  };
  return started;
}

/** The highlighter's markup for `text`, with `language` or by automatic detection when null. */
export function highlightInWorker(text: string, language: string | null): Promise<string> {
  worker ??= startWorker();
  const request: HighlightRequest = { id: nextId++, text, language };
  return new Promise((resolve, reject) => {
    pending.set(request.id, { resolve, reject });
    worker!.postMessage(request);
  });
}
