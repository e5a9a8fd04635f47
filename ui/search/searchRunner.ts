// The worker's searches, the newest first: a search runs once the messages that arrived before
// its turn were taken in, and of the searches among them only the newest runs. While one search
// is matched, the next keystrokes' searches wait in the worker's queue; the ones a newer search
// replaced by then are dropped instead of being matched, packed and sent for nothing.
import { compileQuery } from "./matchLines";
import { packResults } from "./packedResults";
import type { SearchIndex } from "./searchIndex";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";

export type SearchRequest = Extract<ToSearchWorker, { type: "search" }>;

/** Progress is told at most this often: well inside the page's budget, still few messages. */
const PROGRESS_EVERY_MS = 10;

export interface SearchRunnerDeps {
  index: SearchIndex;
  reply: (message: FromSearchWorker, transfer?: Transferable[]) => void;
  /** Calls `action` once the messages already waiting have been handled. */
  later: (action: () => void) => void;
  /** Milliseconds since the epoch: the page's clock too. */
  now?: () => number;
}

export interface SearchRunner {
  /** Runs `request` in its turn, unless a newer one arrives before it. */
  search(request: SearchRequest): void;
}

export function createSearchRunner({ index, reply, later, now = () => performance.timeOrigin + performance.now() }: SearchRunnerDeps): SearchRunner {
  let next: SearchRequest | null = null;

  const run = ({ request, sources, options }: SearchRequest): void => {
    const compiled = compileQuery(options);
    if (!compiled?.pattern) return reply({ type: "failed", request, error: compiled?.error ?? "empty query" });
    const start = now();
    reply({ type: "started", request, at: start });
    let told = start;
    const moving = () => {
      const at = now();
      if (at - told < PROGRESS_EVERY_MS) return;
      told = at;
      reply({ type: "progress", request, at });
    };
    // Making a window's output into lines is moving on too: only a stuck match may be stopped.
    const results = index.search(sources, compiled, moving, moving);
    const took = now() - start;
    const packed = packResults(results);
    reply({ type: "results", request, packed, took }, [packed.numbers.buffer]);
  };

  const runNewest = () => {
    const request = next;
    next = null;
    if (request === null) return;
    try {
      run(request);
    } catch (error) {
      // Answered, so that the page does not wait for it.
      reply({ type: "failed", request: request.request, error: `The search failed: ${error instanceof Error ? error.message : String(error)}` });
    }
  };

  return {
    search(request) {
      if (next === null) later(runNewest);
      next = request;
    },
  };
}
