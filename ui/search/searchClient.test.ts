import { describe, expect, it, vi } from "vitest";
import { LOG_LINE_CAP } from "../terminal/outputLog";
import {
  createSearchClient,
  LATE_TIMER_MS,
  POST_CHARS_PER_TASK,
  RENEW_DELAY_MS,
  SEARCH_BUDGET_MS,
  STOPPED_MESSAGE,
  UNAVAILABLE_MESSAGE,
  type SearchOutcome,
  type WorkerLike,
} from "./searchClient";
import { packResults } from "./packedResults";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";

const options = { query: "x", caseSensitive: false, regex: false };
const expression = { query: "x+", caseSensitive: false, regex: true };
const runawayQuery = { query: "(a+)+$", caseSensitive: false, regex: true };
const sources = [{ kind: "output" as const, key: "s1" }];

class FakeWorker implements WorkerLike {
  posted: ToSearchWorker[] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<FromSearchWorker>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  postMessage(message: ToSearchWorker) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  reply(message: FromSearchWorker) {
    this.onmessage?.({ data: message } as MessageEvent<FromSearchWorker>);
  }
  searches() {
    return this.posted.filter((m) => m.type === "search") as Extract<ToSearchWorker, { type: "search" }>[];
  }
}

/**
 * A client on fake workers and hand-run timers; `clock.now` is the page's time, set by hand.
 * `logged`: the page's logs as [session id, raw text] pairs, none of it converted yet.
 */
function setup(logged: [string, string][] = []) {
  const workers: FakeWorker[] = [];
  const timers = new Map<number, { action: () => void; ms: number }>();
  /** Later tasks, run with the timers due: they come no later than a zero-delay timer. */
  let tasks: (() => void)[] = [];
  const clock = { now: 0 };
  let nextTimer = 1;
  const client = createSearchClient({
    startWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
    loggedSessions: () => [...new Set(logged.map(([sessionId]) => sessionId))],
    heldOutput: (sessionId) => ({ converted: null, unread: logged.flatMap(([id, text]) => (id === sessionId ? [text] : [])) }),
    setTimer: (action, ms) => {
      timers.set(nextTimer, { action, ms });
      return nextTimer++;
    },
    clearTimer: (handle) => timers.delete(handle as number),
    nextTask: (action) => void tasks.push(action),
    now: () => clock.now,
  });
  const runTimers = (ms: number) => {
    const due = tasks;
    tasks = [];
    for (const task of due) task();
    for (const [handle, timer] of [...timers]) {
      if (timer.ms > ms) continue;
      timers.delete(handle);
      timer.action();
    }
  };
  return { client, workers, runTimers, timers, clock };
}

const settled = async <T,>(promise: Promise<T>) => {
  let value: T | "pending" = "pending";
  promise.then((v) => (value = v));
  await Promise.resolve();
  await Promise.resolve();
  return value;
};

describe("search client", () => {
  it("starts its worker with the page's logs, then feeds later output in one batch", () => {
    const { client, workers, runTimers } = setup([["s1", "old line\n"]]);
    client.feedOutput("s1", "first");
    expect(workers).toHaveLength(1);
    expect(workers[0].posted).toEqual([{ type: "output", chunks: [["s1", "old line\n"]] }]);
    client.feedOutput("s1", "a");
    client.feedOutput("s2", "b");
    expect(workers[0].posted).toHaveLength(1);
    runTimers(1000);
    expect(workers[0].posted[1]).toEqual({ type: "output", chunks: [["s1", "a"], ["s2", "b"]] });
  });

  it("holds a flooding terminal's output to its newest log's worth while it waits, and sends that", () => {
    const { client, workers, runTimers } = setup();
    client.feedOutput("s1", "start");
    const flood = Array.from({ length: 400 }, (_, i) => ["s1", `${i}`.padEnd(99, ".") + `${"x".repeat(40)}\n`.repeat(100)] as [string, string]);
    for (const [id, text] of flood) client.feedOutput(id, text);
    client.feedOutput("s2", "quiet");
    // Nothing went before the batch's time: trimming kept it under the size that is sent at once.
    expect(workers[0].posted).toEqual([]);
    runTimers(1000);
    const [sent] = workers[0].posted as Extract<ToSearchWorker, { type: "output" }>[];
    expect(sent.chunks).toEqual([...flood.slice(-21), ["s2", "quiet"]]);
  });

  it("sends waiting output before a search, so the search sees it", () => {
    const { client, workers } = setup();
    client.feedOutput("s1", "start");
    client.feedOutput("s1", "late output");
    void client.search(sources, options);
    expect(workers[0].posted.map((m) => m.type)).toEqual(["output", "search"]);
    expect(workers[0].posted[0]).toEqual({ type: "output", chunks: [["s1", "late output"]] });
  });

  it("answers with the worker's results, unpacked", async () => {
    const { client, workers } = setup();
    const answer = client.search(sources, options);
    const [search] = workers[0].searches();
    workers[0].reply({ type: "started", request: search.request, at: 0 });
    const results = [{ matches: [], total: 0 }, { matches: [{ line: 4, fromEnd: 0, before: "a ", match: "x", after: " b" }], total: 3 }];
    workers[0].reply({ type: "results", request: search.request, packed: packResults(results), took: 3 });
    expect(await answer).toEqual({ results, took: 3 });
  });

  it("answers packed results that do not add up with a message, and runs the next search", async () => {
    const { client, workers } = setup();
    const answer = client.search(sources, options);
    // The same query again (new output): it waits for the running one's answer.
    void client.search(sources, options);
    const [search] = workers[0].searches();
    const { numbers } = packResults([{ matches: [{ line: 0, fromEnd: 0, before: "", match: "x", after: "" }], total: 1 }]);
    workers[0].reply({ type: "results", request: search.request, packed: { text: "", numbers }, took: 1 });
    expect(await answer).toEqual({ stopped: expect.stringContaining("The search failed") });
    expect(workers[0].searches()).toHaveLength(2);
  });

  it("asks the same query again only once the running search answered; a newer one replaces one still waiting, which answers null", async () => {
    const { client, workers } = setup();
    const first = client.search(sources, options);
    const second = client.search(sources, options);
    const third = client.search(sources, { ...options });
    expect(workers[0].searches()).toHaveLength(1);
    expect(await settled(second)).toBeNull();
    const [running] = workers[0].searches();
    workers[0].reply({ type: "results", request: running.request, packed: packResults([]), took: 1 });
    expect(await first).toEqual({ results: [], took: 1 });
    expect(workers[0].searches()).toHaveLength(2);
    expect(await settled(third)).toBe("pending");
  });

  it.each([
    ["other text", { ...options, query: "xy" }],
    ["case", { ...options, caseSensitive: true }],
    ["expression", { ...options, regex: true }],
  ])("posts a query with different %s at once; the one it replaces answers null, also when its answer comes late", async (_name, newer) => {
    const { client, workers } = setup();
    const first = client.search(sources, options);
    const second = client.search(sources, newer);
    const [replaced, running] = workers[0].searches();
    expect(running.options).toEqual(newer);
    expect(await settled(first)).toBeNull();
    workers[0].reply({ type: "results", request: replaced.request, packed: packResults([{ matches: [], total: 7 }]), took: 1 });
    expect(await settled(second)).toBe("pending");
    workers[0].reply({ type: "results", request: running.request, packed: packResults([{ matches: [], total: 2 }]), took: 1 });
    expect(await second).toEqual({ results: [{ matches: [], total: 2 }], took: 1 });
  });

  it("ends a worker stuck in a replaced expression and asks the newest query of a new one", async () => {
    const { client, workers, runTimers } = setup([["s1", "kept\n"]]);
    const stuck = client.search(sources, { query: "(a+)+$", caseSensitive: false, regex: true });
    const newest = client.search(sources, options);
    const [runaway] = workers[0].searches();
    workers[0].reply({ type: "started", request: runaway.request, at: 0 });
    runTimers(SEARCH_BUDGET_MS);
    expect(workers[0].terminated).toBe(true);
    expect(await settled(stuck)).toBeNull();
    expect(workers[1].searches().map((s) => s.options)).toEqual([options]);
    const [again] = workers[1].searches();
    workers[1].reply({ type: "results", request: again.request, packed: packResults([]), took: 1 });
    expect(await newest).toEqual({ results: [], took: 1 });
  });

  it("gives a plain search no budget once the worker moves on to it from a replaced expression", () => {
    const { client, workers, timers } = setup();
    void client.search(sources, expression);
    void client.search(sources, options);
    const [replaced, running] = workers[0].searches();
    workers[0].reply({ type: "started", request: replaced.request, at: 0 });
    expect(timers.size).toBe(1);
    workers[0].reply({ type: "started", request: running.request, at: 0 });
    expect(timers.size).toBe(0);
  });

  it("stops a search that runs past its budget, and starts a new worker fed from the logs and files", async () => {
    const { client, workers, runTimers, timers } = setup([["s1", "kept\n"]]);
    client.setFile("w1", "file text");
    const answer = client.search(sources, { query: "(a+)+$", caseSensitive: false, regex: true });
    const [search] = workers[0].searches();
    // The budget counts from the start of the matching, not from the request.
    expect(timers.size).toBe(0);
    workers[0].reply({ type: "started", request: search.request, at: 0 });
    expect([...timers.values()].map((t) => t.ms)).toEqual([SEARCH_BUDGET_MS]);
    runTimers(SEARCH_BUDGET_MS);
    expect(await answer).toEqual({ stopped: STOPPED_MESSAGE });
    expect(workers[0].terminated).toBe(true);
    // A late answer of the ended worker changes nothing.
    workers[0].reply({ type: "results", request: search.request, packed: packResults([]), took: 1 });

    void client.search(sources, options);
    expect(workers).toHaveLength(2);
    expect(workers[1].posted.slice(0, 3)).toEqual([
      { type: "output", chunks: [["s1", "kept\n"]] },
      { type: "file", windowId: "w1", text: "file text" },
      expect.objectContaining({ type: "search" }),
    ]);
  });

  it("starts the next worker in the task after a stop, fed the newest of each log, and answers the same query asked meanwhile as stopped", async () => {
    const line = "x".repeat(39) + "\n";
    const lines = (count: number) => line.repeat(count);
    // s1's oldest chunk holds only lines that its newer ones push out of what is kept.
    const logged: [string, string][] = [["s1", lines(LOG_LINE_CAP)], ["s2", "quiet\n"], ["s1", lines(LOG_LINE_CAP)], ["s1", lines(2)]];
    const { client, workers, runTimers } = setup(logged);
    const stuck = client.search(sources, runawayQuery);
    // New output asks the same query again while the first still runs.
    const again = client.search(sources, { ...runawayQuery });
    workers[0].reply({ type: "started", request: workers[0].searches()[0].request });
    runTimers(SEARCH_BUDGET_MS);
    expect(await stuck).toEqual({ stopped: STOPPED_MESSAGE });
    expect(await again).toEqual({ stopped: STOPPED_MESSAGE });
    // The message shows first; the new worker comes in the next task, and is not asked the runaway again.
    expect(workers).toHaveLength(1);
    runTimers(0);
    expect(workers).toHaveLength(2);
    expect(workers[1].posted).toEqual([
      { type: "output", chunks: [logged[2], logged[3]] },
      { type: "output", chunks: [logged[1]] },
    ]);
  });

  it.each([
    ["its word comes in then: the search runs on", true],
    ["nothing comes: the worker is ended", false],
  ])("a budget's timer that fires late looks once more first; %s", async (_name, moved) => {
    const { client, workers, runTimers, timers, clock } = setup();
    const answer = client.search(sources, expression);
    const [search] = workers[0].searches();
    workers[0].reply({ type: "started", request: search.request, at: 0 });
    // The page's thread was held up past the budget.
    clock.now = SEARCH_BUDGET_MS + LATE_TIMER_MS + 1;
    runTimers(SEARCH_BUDGET_MS);
    expect(workers[0].terminated).toBe(false);
    if (moved) workers[0].reply({ type: "progress", request: search.request, at: clock.now });
    runTimers(0);
    expect(workers[0].terminated).toBe(!moved);
    if (moved) expect([...timers.values()].map((t) => t.ms)).toEqual([SEARCH_BUDGET_MS]);
    else expect(await answer).toEqual({ stopped: STOPPED_MESSAGE });
  });

  it("counts the budget from when the worker started matching, not from when the busy page heard of it", () => {
    const { client, workers, timers, clock } = setup();
    void client.search(sources, expression);
    clock.now = 30;
    workers[0].reply({ type: "started", request: workers[0].searches()[0].request, at: 0 });
    expect([...timers.values()].map((t) => t.ms)).toEqual([SEARCH_BUDGET_MS - 30]);
  });

  it("an expression that keeps finishing windows' texts is given a new budget each time", async () => {
    const { client, workers, runTimers, timers } = setup();
    const answer = client.search(sources, expression);
    const [search] = workers[0].searches();
    workers[0].reply({ type: "started", request: search.request, at: 0 });
    workers[0].reply({ type: "progress", request: search.request, at: 0 });
    workers[0].reply({ type: "progress", request: search.request, at: 0 });
    // One budget runs at a time: the latest.
    expect(timers.size).toBe(1);
    workers[0].reply({ type: "results", request: search.request, packed: packResults([]), took: 250 });
    runTimers(SEARCH_BUDGET_MS);
    expect(await answer).toEqual({ results: [], took: 250 });
    expect(workers[0].terminated).toBe(false);
  });

  it.each([
    ["plain text", options],
    ["an expression of characters that mean only themselves", { query: "exit 1", caseSensitive: false, regex: true }],
  ])("never stops %s, however long it runs: only an expression can run away", async (_name, asked) => {
    const { client, workers, runTimers, timers } = setup();
    const answer = client.search(sources, asked);
    const [search] = workers[0].searches();
    workers[0].reply({ type: "started", request: search.request, at: 0 });
    workers[0].reply({ type: "progress", request: search.request, at: 0 });
    expect(timers.size).toBe(0);
    runTimers(10 * SEARCH_BUDGET_MS);
    expect(workers[0].terminated).toBe(false);
    workers[0].reply({ type: "results", request: search.request, packed: packResults([]), took: 900 });
    expect(await answer).toEqual({ results: [], took: 900 });
  });

  it("feeds a new worker large logs a part per page task, each log read in its turn, with later messages after them in order", () => {
    const part = (c: string) => c.repeat(Math.ceil(POST_CHARS_PER_TASK * 0.6));
    const logged: [string, string][] = [["s1", part("a")], ["s1", part("b")], ["s2", part("c")], ["s3", part("d")]];
    const { client, workers, runTimers, timers } = setup(logged);
    client.setFile("w1", "file text");
    void client.search(sources, options);
    // The first task posts a little over its share, and no more; the next part waits for a
    // task of its own, not for a timer.
    expect(workers[0].posted).toEqual([{ type: "output", chunks: [logged[0]] }, { type: "output", chunks: [logged[1]] }]);
    expect(timers.size).toBe(0);
    // Output now: s2's log, not yet read, holds it; s1's was sent, so it goes in the batch.
    logged.push(["s2", "late"], ["s1", "late"]);
    client.feedOutput("s2", "late");
    client.feedOutput("s1", "late");
    client.forgetOutput("s3");
    runTimers(0);
    expect(workers[0].posted.slice(2)).toEqual([
      { type: "output", chunks: [logged[2], ["s2", "late"]] },
      { type: "file", windowId: "w1", text: "file text" },
      expect.objectContaining({ type: "search" }),
      { type: "output", chunks: [["s1", "late"]] },
      { type: "forgetOutput", sessionId: "s3" },
    ]);
  });

  describe("a search asked while a new worker is still fed", () => {
    /** s1's log goes in the first task; s2's and s3's, and the file, wait for later ones. */
    function feeding() {
      const part = (c: string) => c.repeat(Math.ceil(POST_CHARS_PER_TASK * 0.6));
      const fixture = setup([["s1", part("a")], ["s1", part("b")], ["s2", part("c")], ["s3", part("d")]]);
      fixture.client.setFile("w1", "file text");
      return fixture;
    }
    const everything = [
      { kind: "output" as const, key: "s1" },
      { kind: "file" as const, key: "w1" },
      { kind: "output" as const, key: "s2" },
    ];
    const requests = (worker: FakeWorker) => worker.searches().map((search) => search.sources.map((source) => source.key));
    /** Runs the feed's tasks to its end. */
    const fed = (runTimers: (ms: number) => void) => {
      for (let task = 0; task < 5; task++) runTimers(0);
    };

    it.each([
      ["an expression: the sources the worker holds in full are asked at once", runawayQuery, everything, [["s1"], ["s1", "w1", "s2"]]],
      ["plain text, which cannot run away, just waits", options, everything, [["s1", "w1", "s2"]]],
      ["an expression whose every source still waits", runawayQuery, everything.slice(1), [["w1", "s2"]]],
    ])("%s", (_name, asked, sources, asks) => {
      const { client, workers, runTimers } = feeding();
      void client.search(sources, asked);
      fed(runTimers);
      expect(requests(workers[0])).toEqual(asks);
      // The search itself comes after the whole feed.
      expect(workers[0].posted.at(-1)).toEqual(expect.objectContaining({ type: "search", sources }));
    });

    it("stops the search when its early part runs away, and does not ask a new worker again", async () => {
      const { client, workers, runTimers } = feeding();
      const answer = client.search(everything, runawayQuery);
      const [early] = workers[0].searches();
      workers[0].reply({ type: "started", request: early.request, at: 0 });
      runTimers(SEARCH_BUDGET_MS);
      expect(workers[0].terminated).toBe(true);
      expect(await settled(answer)).toEqual({ stopped: STOPPED_MESSAGE });
      runTimers(0);
      expect(workers).toHaveLength(2);
      expect(workers[1].searches()).toEqual([]);
    });

    it("answers with the whole search; the early part's answer ends its budget, while the feed goes on", async () => {
      const { client, workers, runTimers, timers } = feeding();
      const answer = client.search(everything, runawayQuery);
      const [early] = workers[0].searches();
      workers[0].reply({ type: "started", request: early.request, at: 0 });
      workers[0].reply({ type: "results", request: early.request, packed: packResults([{ matches: [], total: 1 }]), took: 1 });
      expect(timers.size).toBe(0);
      expect(await settled(answer)).toBe("pending");
      runTimers(SEARCH_BUDGET_MS);
      fed(runTimers);
      expect(workers[0].terminated).toBe(false);
      const whole = workers[0].searches()[1];
      workers[0].reply({ type: "started", request: whole.request, at: 0 });
      workers[0].reply({ type: "results", request: whole.request, packed: packResults([{ matches: [], total: 3 }]), took: 2 });
      expect(await answer).toEqual({ results: [{ matches: [], total: 3 }], took: 2 });
    });
  });

  it("an ended worker's unposted messages are dropped with it", async () => {
    const part = "a".repeat(POST_CHARS_PER_TASK);
    const { client, workers, runTimers, timers } = setup([["s1", part], ["s1", part], ["s1", part]]);
    const answer = client.search(sources, expression);
    expect(workers[0].posted).toHaveLength(1);
    workers[0].onerror?.({ message: "boom", preventDefault() {} } as ErrorEvent);
    expect(await answer).toEqual({ stopped: "The search failed: boom" });
    expect(timers.size).toBe(0);
    runTimers(0);
    expect(workers[0].posted).toHaveLength(1);
  });

  it("a search answered in time leaves no timer to end the worker", async () => {
    const { client, workers, timers } = setup();
    const answer = client.search(sources, expression);
    const [search] = workers[0].searches();
    workers[0].reply({ type: "started", request: search.request, at: 0 });
    workers[0].reply({ type: "results", request: search.request, packed: packResults([]), took: 1 });
    await answer;
    expect(timers.size).toBe(0);
    expect(workers[0].terminated).toBe(false);
  });

  it("a worker that fails answers the running search with a message and is replaced on next use", async () => {
    const { client, workers } = setup();
    const answer: Promise<SearchOutcome | null> = client.search(sources, options);
    workers[0].onerror?.({ message: "boom", preventDefault() {} } as ErrorEvent);
    expect(await answer).toEqual({ stopped: "The search failed: boom" });
    void client.search(sources, options);
    expect(workers).toHaveLength(2);
  });

  it("output waiting when a worker fails is not sent again to the next one, which has it from the logs", () => {
    // The page's log holds each chunk before the client is fed it.
    const logged: [string, string][] = [["s1", "start"]];
    const { client, workers, runTimers } = setup(logged);
    client.feedOutput("s1", "start");
    logged.push(["s1", "a"]);
    client.feedOutput("s1", "a");
    workers[0].onerror?.({ message: "boom", preventDefault() {} } as ErrorEvent);
    logged.push(["s1", "b"]);
    client.feedOutput("s1", "b");
    runTimers(1000);
    expect(workers[1].posted).toEqual([{ type: "output", chunks: [["s1", "start"], ["s1", "a"], ["s1", "b"]] }]);
  });

  it("without a worker, output still flows and a search answers that it is not available", async () => {
    const client = createSearchClient({
      startWorker: () => {
        throw new Error("no workers here");
      },
      loggedSessions: () => [],
      heldOutput: () => ({ converted: null, unread: [] }),
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => client.feedOutput("s1", "x")).not.toThrow();
    client.feedOutput("s1", "y");
    expect(error).toHaveBeenCalledTimes(1);
    expect(await client.search(sources, options)).toEqual({ stopped: UNAVAILABLE_MESSAGE });
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });

  it("passes forgotten sessions and files on to the worker", () => {
    const { client, workers } = setup();
    client.feedOutput("s1", "x");
    client.setFile("w1", "text");
    client.forgetOutput("s1");
    client.forgetFile("w1");
    expect(workers[0].posted).toEqual([
      { type: "file", windowId: "w1", text: "text" },
      { type: "forgetOutput", sessionId: "s1" },
      { type: "forgetFile", windowId: "w1" },
    ]);
  });

  it.each([
    ["a session's output", (client: ReturnType<typeof setup>["client"]) => client.forgetOutput("s2")],
    ["a file's text", (client: ReturnType<typeof setup>["client"]) => client.forgetFile("w1")],
  ])("ends the worker a while after %s is forgotten, once no search runs; the next use starts one from the logs", async (_name, forget) => {
    const logged: [string, string][] = [["s1", "kept\n"]];
    const { client, workers, runTimers, timers } = setup(logged);
    client.setFile("w1", "text");
    client.feedOutput("s1", "a");
    client.feedOutput("s2", "b");
    const searching = client.search(sources, options);
    forget(client);
    // The search still running holds the old worker.
    runTimers(RENEW_DELAY_MS);
    expect(workers[0].terminated).toBe(false);
    workers[0].reply({ type: "results", request: workers[0].searches()[0].request, packed: packResults([]), took: 1 });
    await searching;
    runTimers(RENEW_DELAY_MS);
    expect(workers[0].terminated).toBe(true);
    expect(timers.size).toBe(0);
    // Output that waited in the batch is in the logs the next worker starts from.
    client.feedOutput("s1", "c");
    expect(workers).toHaveLength(2);
    expect(workers[1].posted[0]).toEqual({ type: "output", chunks: logged });
  });

  it("a worker with nothing forgotten is kept", () => {
    const { client, workers, runTimers } = setup();
    client.feedOutput("s1", "a");
    client.feedOutput("s1", "b");
    runTimers(60_000);
    expect(workers).toHaveLength(1);
    expect(workers[0].terminated).toBe(false);
  });
});
