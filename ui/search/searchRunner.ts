// The worker's searches, the newest first: a search pauses every few milliseconds between
// windows' texts so that messages waiting meanwhile are taken in, and a search that a newer one
// has replaced by then is dropped there instead of being finished, packed and sent for nothing.
import { compileQuery, type WindowMatches } from "./matchLines";
import { packResults } from "./packedResults";
import type { SearchIndex } from "./searchIndex";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";

export type SearchRequest = Extract<ToSearchWorker, { type: "search" }>;

/** Matching runs at most about this long before messages get their turn. */
export const SLICE_MS = 4;
/** Progress is told at most this often: enough for the page's budget, few messages. */
const PROGRESS_EVERY_MS = 20;

export interface SearchRunnerDeps {
  index: SearchIndex;
  reply: (message: FromSearchWorker, transfer?: Transferable[]) => void;
  /** Resolves once the messages that arrived meanwhile have been handled. */
  pause: () => Promise<void>;
  now?: () => number;
}

export interface SearchRunner {
  /** Runs `request` next; one waiting or running takes no more time than its current slice. */
  search(request: SearchRequest): void;
}

export function createSearchRunner({ index, reply, pause, now = () => performance.now() }: SearchRunnerDeps): SearchRunner {
  let next: SearchRequest | null = null;
  let busy = false;

  /** Matches and answers one request, unless a newer one arrives during a pause. */
  const run = async ({ request, sources, options }: SearchRequest): Promise<void> => {
    const compiled = compileQuery(options);
    if (!compiled?.pattern) return reply({ type: "failed", request, error: compiled?.error ?? "empty query" });
    index.prepare(sources);
    reply({ type: "started", request });
    let sliceStart = now();
    let told = sliceStart;
    /** Time spent matching, without the pauses. */
    let took = 0;
    const moving = () => {
      const at = now();
      if (at - told < PROGRESS_EVERY_MS) return;
      told = at;
      reply({ type: "progress", request });
    };
    const results: WindowMatches[] = [];
    for (const source of sources) {
      if (now() - sliceStart >= SLICE_MS) {
        took += now() - sliceStart;
        await pause();
        if (next !== null) return;
        sliceStart = now();
      }
      results.push(index.search([source], compiled, moving)[0]);
    }
    took += now() - sliceStart;
    const packed = packResults(results);
    reply({ type: "results", request, packed, took }, [packed.numbers.buffer]);
  };

  const drain = async () => {
    busy = true;
    try {
      while (next !== null) {
        const request = next;
        next = null;
        // A fault in an async search would otherwise go unseen, leaving the page waiting for it.
        await run(request).catch((error: unknown) =>
          reply({ type: "failed", request: request.request, error: `The search failed: ${error instanceof Error ? error.message : String(error)}` }),
        );
      }
    } finally {
      busy = false;
    }
  };

  return {
    search(request) {
      next = request;
      if (!busy) void drain();
    },
  };
}
