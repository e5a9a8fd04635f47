import { describe, expect, it } from "vitest";
import { LOG_LINE_CAP, LOG_LINE_LENGTH_CAP, OutputLog } from "../terminal/outputLog";
import { feedIndex } from "./feedIndex";
import { compileQuery, type LinePattern, type WindowMatches } from "./matchLines";
import { createSearchClient, POST_CHARS_PER_TASK, type WorkerLike } from "./searchClient";
import { SearchIndex, type SearchSource } from "./searchIndex";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";

/** A worker in the test's own thread: it keeps the text messages in its index, as the real one does. */
class IndexWorker implements WorkerLike {
  readonly index = new SearchIndex();
  readonly posted: ToSearchWorker[] = [];
  onmessage: ((event: MessageEvent<FromSearchWorker>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  postMessage(message: ToSearchWorker) {
    this.posted.push(message);
    if (message.type !== "search") feedIndex(this.index, message);
  }
  terminate() {}
}

type Step =
  /** Output of a session, arriving before the worker starts. */
  | { before: [string, string] }
  /** The page reads a session's log (as agent tracking does), which converts what it held back. */
  | { read: string }
  /** The worker starts, and the first part of its feed is posted. */
  | "start"
  /** The feed's next task runs. */
  | "task"
  /** Output arriving now, while the feed may still go on. */
  | { during: [string, string] };

const sessions = ["s1", "s2", "s3"];
const sources: SearchSource[] = sessions.map((key) => ({ kind: "output", key }));
const queries = [
  compileQuery({ query: "hit", caseSensitive: false, regex: false }),
  compileQuery({ query: "\\w+ hit$", caseSensitive: false, regex: true }),
  compileQuery({ query: "é", caseSensitive: false, regex: false }),
] as LinePattern[];

/** A window's matches without their line numbers. */
const unnumbered = (found: WindowMatches[]) => found.map(({ total, matches }) => ({ total, matches: matches.map(({ line: _, ...match }) => match) }));

/**
 * Runs the steps on a page's log, on a client whose worker is fed from it, and on an index fed
 * every chunk as it came (the worker that held the logs all along). What each finds.
 */
function run(steps: Step[]) {
  const page = new OutputLog();
  const allAlong = new SearchIndex();
  const workers: IndexWorker[] = [];
  let tasks: (() => void)[] = [];
  const timers: (() => void)[] = [];
  const client = createSearchClient({
    startWorker: () => {
      const worker = new IndexWorker();
      workers.push(worker);
      return worker;
    },
    loggedSessions: () => page.sessions(),
    heldOutput: (sessionId) => page.held(sessionId),
    setTimer: (action) => timers.push(action),
    clearTimer: () => {},
    nextTask: (action) => void tasks.push(action),
  });
  const arrive = ([sessionId, chunk]: [string, string]) => {
    page.append(sessionId, chunk);
    allAlong.appendOutput(sessionId, chunk);
  };
  const runTasks = () => {
    const due = tasks;
    tasks = [];
    for (const task of due) task();
  };
  for (const step of steps) {
    if (step === "start") void client.search(sources, { query: "x", caseSensitive: false, regex: false });
    else if (step === "task") runTasks();
    else if ("before" in step) arrive(step.before);
    else if ("read" in step) page.recent(step.read);
    else {
      arrive(step.during);
      client.feedOutput(...step.during);
    }
  }
  while (tasks.length > 0) runTasks();
  // The batch of output that arrived during the feed.
  for (const timer of timers.splice(0)) timer();
  expect(workers).toHaveLength(1);
  const found = queries.map((query) => ({ fed: workers[0].index.search(sources, query), allAlong: allAlong.search(sources, query) }));
  return { found, posted: workers[0].posted };
}

const numbered = (from: number, count: number, text = "hit") => Array.from({ length: count }, (_, i) => `line ${from + i} ${text}\r\n`).join("");
/** Output that takes more than a part of the feed: the feed of the three sessions spans tasks. */
const large = (id: string) => numbered(0, Math.ceil(POST_CHARS_PER_TASK / 20), `${id} hit`);

describe("a new worker fed from the page's logs", () => {
  // Each case: its steps, and whether lines are numbered alike (a flood the feed trims is
  // numbered from the lines it keeps).
  it.each<[string, Step[], boolean]>([
    ["logs with nothing visible in them", [{ before: ["s1", "\x1b[31m\x1b[0m"] }, { read: "s1" }, { before: ["s2", "\x1b]0;title\x07"] }, { before: ["s3", "a hit\n"] }, "start"], true],
    [
      "an unfinished last line, partly converted by the page and partly not",
      [{ before: ["s1", "one hit\r\nprompt h"] }, { read: "s1" }, { before: ["s1", "it"] }, { before: ["s2", "$ hi"] }, "start", { during: ["s2", "t"] }],
      true,
    ],
    [
      "lines at the caps: more lines than are kept, a line and an unfinished line longer than the longest kept",
      [
        { before: ["s1", numbered(0, LOG_LINE_CAP + 5)] },
        { before: ["s1", `${"x".repeat(LOG_LINE_LENGTH_CAP)}cut hit\n`] },
        { read: "s1" },
        { before: ["s1", numbered(LOG_LINE_CAP + 5, 3)] },
        { before: ["s2", `${"y".repeat(LOG_LINE_LENGTH_CAP + 10)} hit`] },
        "start",
      ],
      true,
    ],
    [
      "a flood: far more lines held back than are kept",
      [{ before: ["s1", numbered(0, 10)] }, { read: "s1" }, ...Array.from({ length: 8 }, (_, i) => ({ before: ["s1", numbered(10 + 1000 * i, 1000)] as [string, string] })), "start"],
      false,
    ],
    [
      "non-ASCII output not yet converted by the page: composed as the search composes it",
      [{ before: ["s1", "café hit\n"] }, { before: ["s2", "cafe\u0301 hit\n\x1b[1mnaïve\x1b[0m hit"] }, "start", { during: ["s3", "résumé hit\n"] }],
      true,
    ],
    [
      "output arriving while the feed is in progress, for logs already fed and still to be read",
      [
        { before: ["s1", large("s1")] },
        { before: ["s2", large("s2")] },
        { before: ["s3", large("s3")] },
        "start",
        { during: ["s1", "late s1 hit\n"] },
        { during: ["s3", "late s3 hit\n"] },
        "task",
        { during: ["s2", "later s2 hit\n"] },
        { during: ["s1", "$ hi"] },
        "task",
        { during: ["s1", "t"] },
      ],
      true,
    ],
  ])("finds what a worker fed all along finds: %s", (_name, steps, numberedAlike) => {
    for (const { fed, allAlong } of run(steps).found)
      if (numberedAlike) expect(fed).toEqual(allAlong);
      else expect(unnumbered(fed)).toEqual(unnumbered(allAlong));
  });

  it("is given the lines the page converted as one joined text, and the output after them raw", () => {
    const { posted } = run([{ before: ["s1", "one\r\ntwo\r\n$ "] }, { read: "s1" }, { before: ["s1", "ls\r\n"] }, "start"]);
    expect(posted.slice(0, 2)).toEqual([
      { type: "log", sessionId: "s1", lines: { text: "one\ntwo", starts: Int32Array.from([0, 4]), first: 0 }, tail: "$ " },
      { type: "output", chunks: [["s1", "ls\r\n"]] },
    ]);
  });

  it("finds no more than printable ASCII in lines the page's log converted before the worker started", () => {
    const [plain, , accented] = run([{ before: ["s1", "café hit\n"] }, { read: "s1" }, "start"]).found;
    expect(plain.fed[0].matches.map((m) => m.before + m.match)).toEqual(["caf hit"]);
    expect(accented.fed[0].total).toBe(0);
    expect(accented.allAlong[0].total).toBe(1);
  });
});
