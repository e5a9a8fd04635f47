// The page's side of the search worker: feeds it output in batches, asks it the newest query at
// once (the worker drops a search replaced meanwhile; the same query asked again waits for its
// answer), and stops an expression that runs past its budget by ending the worker. A new worker
// is started at once in its place and fed again from the page's own logs and the open files'
// text, a part per page task; an expression asked meanwhile goes at once to the windows it
// already holds in full, so that a runaway there is stopped as soon as in a worker fed long ago.
import type { HeldLog } from "../terminal/outputLog";
import { trimFloods } from "./floodTrim";
import { joinLines } from "./joinedLines";
import { compileQuery, type QueryOptions, type WindowMatches } from "./matchLines";
import { nextTask } from "./nextTask";
import { unpackResults, type PackedResults } from "./packedResults";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";
import { sourceKey, type SearchSource } from "./searchIndex";

/**
 * How long matching an expression may go without moving on (finishing a window's text, or a few
 * dozen of its lines) before the worker is ended: a runaway expression stays on one line, while
 * a large search that keeps moving runs on. The worker tells it moves on every 10 ms, so only a
 * worker stuck, or starved for several times that, is ended: at 50 ms a worker starved on a
 * loaded machine was taken for a runaway while an ordinary expression was typed. It counts from
 * when the worker said so, not from when the page, perhaps busy, heard it: with the way there
 * and the message shown, a runaway is stopped within 100 ms of the keystroke.
 * Plain text is matched in linear time and never runs away, so it has no budget: on a busy
 * machine a starved worker would otherwise be ended, and fed again, for nothing.
 */
export const SEARCH_BUDGET_MS = 75;
/**
 * A budget's timer that fires this much late found the page's thread held up: the worker's
 * word that it moved on may be waiting behind the timer, so it is looked at once more first.
 */
export const LATE_TIMER_MS = 10;
/**
 * Output is sent to the worker this often, in one message, rather than per chunk. A terminal
 * that floods sends a log's worth of lines each time, so this also bounds that copying.
 */
const FEED_DELAY_MS = 200;
/**
 * This long after a window's text was forgotten, the worker is ended, and the next search or
 * output starts a new one from the page's logs. A worker's heap is collected only as it
 * allocates, so one that has gone quiet kept everything closed windows' output left in it.
 */
export const RENEW_DELAY_MS = 1000;
/** A batch this large is trimmed of flooded output, and sent at once if it stays this large. */
const FEED_BATCH_CHARS = 1 << 20;
/**
 * At most about this many characters are posted to the worker per page task: copying every
 * log into a new worker at once would hold the page for as long as copying takes. A megabyte's
 * reading, trimming and copying took 20 ms and more on a busy machine.
 */
export const POST_CHARS_PER_TASK = 1 << 18;

function charsIn(message: ToSearchWorker): number {
  if (message.type === "output") return message.chunks.reduce((sum, [, text]) => sum + text.length, 0);
  if (message.type === "log") return message.lines.text.length + message.tail.length;
  return message.type === "file" ? message.text.length : 0;
}

/** Output as messages of at most about POST_CHARS_PER_TASK characters each, in order. */
function outputMessages(chunks: readonly [string, string][]): ToSearchWorker[] {
  const messages: ToSearchWorker[] = [];
  let current: [string, string][] = [];
  let size = 0;
  for (const chunk of chunks) {
    if (current.length > 0 && size + chunk[1].length > POST_CHARS_PER_TASK) {
      messages.push({ type: "output", chunks: current });
      current = [];
      size = 0;
    }
    current.push(chunk);
    size += chunk[1].length;
  }
  if (current.length > 0) messages.push({ type: "output", chunks: current });
  return messages;
}

/**
 * A session's log as messages for a new worker: the lines the page already made, joined as the
 * worker keeps them, then the output the log has not made into lines yet, raw. The page's lines
 * are printable ASCII, which the worker's conversion would leave as it is: they are not split
 * and converted again there.
 */
function logMessages(sessionId: string, { converted, unread }: HeldLog): ToSearchWorker[] {
  // Of the raw output, only the newest chunks that hold the lines kept can reach the worker's copy.
  const raw = outputMessages(trimFloods(unread.map((text): [string, string] => [sessionId, text])));
  if (!converted) return raw;
  return [{ type: "log", sessionId, lines: joinLines(converted.lines, converted.first), tail: converted.tail }, ...raw];
}

/** The keys of the sources whose text `message` changes. */
function sourcesIn(message: ToSearchWorker | { type: "held"; sessionId: string }): string[] {
  switch (message.type) {
    case "held":
    case "log":
    case "forgetOutput":
      return [sourceKey("output", message.sessionId)];
    case "output":
      return message.chunks.map(([sessionId]) => sourceKey("output", sessionId));
    case "file":
    case "forgetFile":
      return [sourceKey("file", message.windowId)];
    case "search":
      return [];
  }
}

const sameQuery = (a: QueryOptions, b: QueryOptions) => a.query === b.query && a.caseSensitive === b.caseSensitive && a.regex === b.regex;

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
  /** The sessions whose logs feed a new worker. */
  loggedSessions: () => string[];
  /** What the page's log holds for a session. */
  heldOutput: (sessionId: string) => HeldLog;
  setTimer?: (action: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
  /** Runs `action` in a later task, soon: the feed's next part. */
  nextTask?: (action: () => void) => void;
  /** The time, in milliseconds since the epoch, as the worker tells it. */
  now?: () => number;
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
  /**
   * The matches per source; null when a newer search took this one's place: a different query at
   * once, the same query while this one still waited.
   */
  search(sources: SearchSource[], options: QueryOptions): Promise<SearchOutcome | null>;
}

export function createSearchClient(deps: SearchClientDeps): SearchClient {
  const setTimer = deps.setTimer ?? ((action, ms) => setTimeout(action, ms));
  const clearTimer = deps.clearTimer ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const later = deps.nextTask ?? nextTask;
  const now = deps.now ?? (() => performance.timeOrigin + performance.now());
  const files = new Map<string, string>();
  let worker: WorkerLike | null = null;
  /** Set when a worker could not be started: the page has none to give (it is not tried again). */
  let unavailable = false;
  let batch: [string, string][] = [];
  let batchChars = 0;
  let feedTimer: unknown = null;
  let renewTimer: unknown = null;
  let nextRequest = 1;
  /** The search whose answer is awaited; `early`: the request of its part asked ahead of a feed. */
  let running: (Waiting & { request: number; early?: number }) | null = null;
  let queued: Waiting | null = null;
  /** The requests posted and not yet answered that are matched as an expression, which alone can run away. */
  const expressions = new Set<number>();
  /** The timer that ends the worker unless `request` moves on. */
  let budget: { timer: unknown; request: number } | null = null;
  /**
   * Messages not yet posted, in order; the rest go in later tasks. A "held" one stands for a
   * session's log, read only in its turn: reading every log at once held the page up.
   */
  let outbox: (ToSearchWorker | { type: "held"; sessionId: string })[] = [];
  /** Sessions whose logs are still to be read for the worker: they hold the output arriving meanwhile. */
  const toRead = new Set<string>();
  /**
   * The worker whose feed's next part waits for a task of its own. Not a timer's: zero-delay
   * timers set one from another were each held a few milliseconds, most of a new worker's
   * feed time, which a search asked meanwhile waits behind.
   */
  let pumping: WorkerLike | null = null;

  const pump = () => {
    pumping = null;
    let posted = 0;
    while (outbox.length > 0 && posted < POST_CHARS_PER_TASK) {
      const message = outbox.shift()!;
      if (message.type === "held") {
        if (!toRead.delete(message.sessionId)) continue;
        outbox.unshift(...logMessages(message.sessionId, deps.heldOutput(message.sessionId)));
        continue;
      }
      posted += charsIn(message);
      worker?.postMessage(message);
    }
    if (outbox.length === 0 || !worker) return;
    const feeding = (pumping = worker);
    later(() => {
      if (pumping === feeding) pump();
    });
  };

  /** Posts in order after whatever still waits: at once while nothing does. */
  const post = (...messages: ToSearchWorker[]) => {
    if (!worker) return;
    outbox.push(...messages);
    if (!pumping) pump();
  };

  const clearBudget = () => {
    if (budget !== null) clearTimer(budget.timer);
    budget = null;
  };

  /** Ends the worker. Output not yet sent goes too: a new worker starts from the page's logs, which hold it. */
  const stopWorker = () => {
    worker?.terminate();
    worker = null;
    outbox = [];
    toRead.clear();
    pumping = null;
    if (feedTimer !== null) clearTimer(feedTimer);
    feedTimer = null;
    batch = [];
    batchChars = 0;
    expressions.clear();
    clearBudget();
    if (renewTimer !== null) clearTimer(renewTimer);
    renewTimer = null;
  };

  const finish = (outcome: SearchOutcome) => {
    if (!running) return;
    const { resolve } = running;
    running = null;
    resolve(outcome);
    runNext();
  };

  /**
   * Starts the next worker in a later task, so that the page shows the stop first, and the new
   * worker is fed while the user mends the expression rather than after.
   */
  const replaceSoon = () => void setTimer(() => worker ?? live(), 0);

  /** The worker is stuck in `request`: it is ended, and the search awaited goes to a new one. */
  const runaway = (request: number) => {
    stopWorker();
    if (running && (running.request === request || running.early === request)) {
      // The same query asked again meanwhile (new output) would only run away again.
      if (queued && sameQuery(queued.options, running.options)) {
        queued.resolve({ stopped: STOPPED_MESSAGE });
        queued = null;
      }
      finish({ stopped: STOPPED_MESSAGE });
    } else {
      // A replaced search ran away before the worker reached the newest: that one is asked again.
      if (running && !queued) queued = running;
      else running?.resolve(null);
      running = null;
      runNext();
    }
    replaceSoon();
  };

  /**
   * Ends the worker at `due` unless `request` moved on meanwhile. A timer that fires late looks
   * once more first, after the messages waiting behind it.
   */
  const watch = (request: number, due: number, looked = false) => {
    const timer = setTimer(
      () => {
        budget = null;
        if (!looked && now() - due > LATE_TIMER_MS) watch(request, due, true);
        else runaway(request);
      },
      looked ? 0 : Math.max(0, due - now()),
    );
    budget = { timer, request };
  };

  const onMessage = (message: FromSearchWorker) => {
    if (message.type === "started" || message.type === "progress") {
      // The budget follows whichever search the worker is on, a replaced one too: it may be stuck.
      clearBudget();
      if (expressions.has(message.request)) watch(message.request, message.at + SEARCH_BUDGET_MS);
      return;
    }
    // The worker answers in order: the searches before this one are done with or dropped.
    for (const request of expressions) if (request <= message.request) expressions.delete(request);
    if (budget && budget.request <= message.request) clearBudget();
    if (!running || message.request !== running.request) return;
    if (message.type === "results") finish(unpacked(message.packed, message.took));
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
    const sessions = deps.loggedSessions();
    for (const sessionId of sessions) toRead.add(sessionId);
    outbox.push(...sessions.map((sessionId) => ({ type: "held" as const, sessionId })));
    outbox.push(...[...files].map(([windowId, text]): ToSearchWorker => ({ type: "file", windowId, text })));
    pump();
    return started;
  };

  const sendBatch = () => {
    if (feedTimer !== null) clearTimer(feedTimer);
    feedTimer = null;
    if (batch.length === 0) return;
    const chunks = trimFloods(batch);
    batch = [];
    batchChars = 0;
    // A new worker is fed from the page's logs, which already hold these chunks.
    post({ type: "output", chunks });
  };

  /** Ends the worker once no search runs. */
  const renew = () => {
    renewTimer = null;
    if (running) return void (renewTimer = setTimer(renew, RENEW_DELAY_MS));
    stopWorker();
  };
  const renewSoon = () => {
    if (worker) renewTimer ??= setTimer(renew, RENEW_DELAY_MS);
  };

  /**
   * While messages still wait to be posted (a new worker's feed), the sources the worker already
   * holds in full are asked at once, ahead of them: an expression that runs away in one of them
   * is met without waiting for the rest of the feed, and the search posted after the feed finds
   * their matches already made. Returns the request, if one was asked.
   */
  const askEarly = ({ sources, options }: Waiting): number | undefined => {
    if (!worker || outbox.length === 0) return undefined;
    const waiting = new Set(outbox.flatMap(sourcesIn));
    const held = sources.filter((source) => !waiting.has(sourceKey(source.kind, source.key)));
    if (held.length === 0) return undefined;
    const request = nextRequest++;
    expressions.add(request);
    worker.postMessage({ type: "search", request, sources: held, options });
    return request;
  };

  const runNext = () => {
    if (running || !queued) return;
    const next = queued;
    queued = null;
    sendBatch();
    const compiled = compileQuery(next.options);
    const expression = compiled?.pattern !== undefined && !compiled.literal;
    const target = live();
    // Only an expression can run away: plain text just waits for the feed.
    const early = expression ? askEarly(next) : undefined;
    const request = nextRequest++;
    running = { ...next, request, early };
    if (expression) expressions.add(request);
    if (target) post({ type: "search", request, sources: next.sources, options: next.options });
    else finish({ stopped: UNAVAILABLE_MESSAGE });
  };

  return {
    feedOutput(sessionId, chunk) {
      // A worker starts with everything in the page's logs, this chunk included; so does a log
      // not yet read for it.
      if (!worker) return void live();
      if (toRead.has(sessionId)) return;
      batch.push([sessionId, chunk]);
      batchChars += chunk.length;
      if (batchChars >= FEED_BATCH_CHARS) {
        batch = trimFloods(batch);
        batchChars = charsIn({ type: "output", chunks: batch });
      }
      if (batchChars >= FEED_BATCH_CHARS) sendBatch();
      else feedTimer ??= setTimer(sendBatch, FEED_DELAY_MS);
    },
    forgetOutput(sessionId) {
      toRead.delete(sessionId);
      sendBatch();
      post({ type: "forgetOutput", sessionId });
      renewSoon();
    },
    setFile(windowId, text) {
      files.set(windowId, text);
      post({ type: "file", windowId, text });
    },
    forgetFile(windowId) {
      files.delete(windowId);
      post({ type: "forgetFile", windowId });
      renewSoon();
    },
    search(sources, options) {
      return new Promise((resolve) => {
        queued?.resolve(null);
        queued = { sources, options, resolve };
        // The running search answers a query no longer asked: the newest is posted at once. The
        // same query asked again (new output) waits instead, or steady output would replace
        // every answer before it came.
        if (running && !sameQuery(running.options, options)) {
          running.resolve(null);
          running = null;
        }
        runNext();
      });
    },
  };
}
