// The page's side of the search worker: feeds it output in batches, asks it one search at a
// time (the newest waiting one next), and stops a search that runs past its budget by ending
// the worker. A new worker is fed again from the page's own logs and the open files' text.
import type { QueryOptions, WindowMatches } from "./matchLines";
import { unpackResults, type PackedResults } from "./packedResults";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";
import type { SearchSource } from "./searchIndex";

/**
 * How long the matching may go without finishing a window's text before the worker is ended: a
 * runaway expression never stops, while a large search that keeps moving runs on.
 */
export const SEARCH_BUDGET_MS = 100;
/** Output is sent to the worker this often, in one message, rather than per chunk. */
const FEED_DELAY_MS = 50;
/** A batch this large is sent at once, so that a flood waits in the worker, not here. */
const FEED_BATCH_CHARS = 1 << 20;

export const STOPPED_MESSAGE = `The search was stuck for over ${SEARCH_BUDGET_MS} ms in one window's text and was stopped; try a simpler expression.`;

export const UNAVAILABLE_MESSAGE = "The search is not available: its worker could not be started.";

/** `took`: how long the worker matched, in milliseconds. */
export type SearchOutcome = { results: WindowMatches[]; took?: number } | { stopped: string };

/** The parts of a Worker the client uses. */
export interface WorkerLike {
  postMessage(message: ToSearchWorker): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<FromSearchWorker>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
}

export interface SearchClientDeps {
  startWorker: () => WorkerLike;
  /** The page's logs as [session id, text] pairs, to feed a new worker with. */
  loggedOutput: () => [string, string][];
  setTimer?: (action: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

interface Waiting {
  sources: SearchSource[];
  options: QueryOptions;
  resolve: (outcome: SearchOutcome | null) => void;
}

export interface SearchClient {
  feedOutput(sessionId: string, chunk: string): void;
  forgetOutput(sessionId: string): void;
  setFile(windowId: string, text: string): void;
  forgetFile(windowId: string): void;
  /** The matches per source; null when a newer search took this one's place before it ran. */
  search(sources: SearchSource[], options: QueryOptions): Promise<SearchOutcome | null>;
}

export function createSearchClient(deps: SearchClientDeps): SearchClient {
  const setTimer = deps.setTimer ?? ((action, ms) => setTimeout(action, ms));
  const clearTimer = deps.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const files = new Map<string, string>();
  let worker: WorkerLike | null = null;
  /** Set when a worker could not be started: the page has none to give (it is not tried again). */
  let unavailable = false;
  let batch: [string, string][] = [];
  let batchChars = 0;
  let feedTimer: unknown = null;
  let nextRequest = 1;
  let running: (Waiting & { request: number; budget: unknown }) | null = null;
  let queued: Waiting | null = null;

  const stopWorker = () => {
    worker?.terminate();
    worker = null;
  };

  const finish = (outcome: SearchOutcome) => {
    if (!running) return;
    if (running.budget !== null) clearTimer(running.budget);
    const { resolve } = running;
    running = null;
    resolve(outcome);
    runNext();
  };

  const onMessage = (message: FromSearchWorker) => {
    if (!running || message.request !== running.request) return;
    if (message.type === "started" || message.type === "progress") {
      if (running.budget !== null) clearTimer(running.budget);
      running.budget = setTimer(() => {
        stopWorker();
        finish({ stopped: STOPPED_MESSAGE });
      }, SEARCH_BUDGET_MS);
    } else if (message.type === "results") finish(unpacked(message.packed, message.took));
    else finish({ stopped: message.error });
  };

  const unpacked = (packed: PackedResults, took: number): SearchOutcome => {
    try {
      return { results: unpackResults(packed), took };
    } catch (error) {
      return { stopped: `The search failed: ${error instanceof Error ? error.message : String(error)}` };
    }
  };

  /** The worker, started (and fed) when there is none; null when none can be started. */
  const live = (): WorkerLike | null => {
    if (worker) return worker;
    if (unavailable) return null;
    let started: WorkerLike;
    try {
      started = deps.startWorker();
    } catch (error) {
      console.error("search worker failed to start", error);
      unavailable = true;
      return null;
    }
    started.onmessage = (event) => onMessage(event.data);
    started.onerror = (event) => {
      event.preventDefault?.();
      if (worker === started) stopWorker();
      finish({ stopped: `The search failed: ${event.message || "the worker stopped"}` });
    };
    worker = started;
    // What the page still holds: its logs (what a window shows, as plain lines) and the files.
    const logged = deps.loggedOutput();
    if (logged.length > 0) started.postMessage({ type: "output", chunks: logged });
    for (const [windowId, text] of files) started.postMessage({ type: "file", windowId, text });
    return started;
  };

  const sendBatch = () => {
    if (feedTimer !== null) clearTimer(feedTimer);
    feedTimer = null;
    if (batch.length === 0) return;
    const chunks = batch;
    batch = [];
    batchChars = 0;
    // A new worker is fed from the page's logs, which already hold these chunks.
    if (worker) worker.postMessage({ type: "output", chunks });
  };

  const runNext = () => {
    if (running || !queued) return;
    const next = queued;
    queued = null;
    sendBatch();
    const request = nextRequest++;
    running = { ...next, request, budget: null };
    const target = live();
    if (target) target.postMessage({ type: "search", request, sources: next.sources, options: next.options });
    else finish({ stopped: UNAVAILABLE_MESSAGE });
  };

  return {
    feedOutput(sessionId, chunk) {
      // A worker starts with everything in the page's logs, this chunk included.
      if (!worker) return void live();
      batch.push([sessionId, chunk]);
      batchChars += chunk.length;
      if (batchChars >= FEED_BATCH_CHARS) sendBatch();
      else feedTimer ??= setTimer(sendBatch, FEED_DELAY_MS);
    },
    forgetOutput(sessionId) {
      sendBatch();
      worker?.postMessage({ type: "forgetOutput", sessionId });
    },
    setFile(windowId, text) {
      files.set(windowId, text);
      worker?.postMessage({ type: "file", windowId, text });
    },
    forgetFile(windowId) {
      files.delete(windowId);
      worker?.postMessage({ type: "forgetFile", windowId });
    },
    search(sources, options) {
      return new Promise((resolve) => {
        queued?.resolve(null);
        queued = { sources, options, resolve };
        runNext();
      });
    },
  };
}
