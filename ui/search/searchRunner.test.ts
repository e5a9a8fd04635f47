import { describe, expect, it } from "vitest";
import { unpackResults } from "./packedResults";
import { SearchIndex, type SearchSource } from "./searchIndex";
import type { FromSearchWorker } from "./searchProtocol";
import { createSearchRunner, type SearchRequest } from "./searchRunner";

const sources: SearchSource[] = [
  { kind: "output", key: "s1" },
  { kind: "output", key: "s2" },
  { kind: "file", key: "f1" },
];
const ask = (request: number, query: string, regex = false): SearchRequest => ({
  type: "search",
  request,
  sources,
  options: { query, caseSensitive: false, regex },
});

/** A runner over two sessions and a file; what it leaves for later runs on `turn`. */
function setup() {
  const index = new SearchIndex();
  index.appendOutput("s1", "hit one\n");
  index.appendOutput("s2", "hit two\nhit again\n");
  index.setFile("f1", "no match\n");
  const replies: FromSearchWorker[] = [];
  let waiting: (() => void)[] = [];
  const runner = createSearchRunner({ index, reply: (message) => replies.push(message), later: (action) => waiting.push(action) });
  const turn = () => {
    const actions = waiting;
    waiting = [];
    for (const action of actions) action();
  };
  const answers = () =>
    replies.flatMap((m) => (m.type === "results" ? [{ request: m.request, totals: unpackResults(m.packed).map((r) => r.total) }] : []));
  return { index, runner, replies, turn, answers };
}

describe("search runner", () => {
  it("answers a search in its turn with every source's matches, in order", () => {
    const { runner, turn, replies, answers } = setup();
    runner.search(ask(1, "hit"));
    expect(replies).toEqual([]);
    turn();
    expect(replies[0]).toEqual({ type: "started", request: 1, at: expect.any(Number) });
    expect(answers()).toEqual([{ request: 1, totals: [1, 2, 0] }]);
  });

  it("runs only the newest of the searches that arrived before its turn, then the ones after", () => {
    const { runner, turn, replies, answers } = setup();
    runner.search(ask(1, "hit"));
    runner.search(ask(2, "again"));
    runner.search(ask(3, "one"));
    turn();
    runner.search(ask(4, "two"));
    turn();
    expect(answers()).toEqual([
      { request: 3, totals: [1, 0, 0] },
      { request: 4, totals: [0, 1, 0] },
    ]);
    expect(replies.filter((m) => m.type === "started").map((m) => m.request)).toEqual([3, 4]);
  });

  it.each([
    ["a bad expression", ask(1, "a(", true), expect.stringMatching(/./)],
    ["an empty query", ask(1, ""), "empty query"],
  ])("answers %s with its error and goes on to the next search", (_name, request, error) => {
    const { runner, turn, replies, answers } = setup();
    runner.search(request);
    turn();
    expect(replies).toEqual([{ type: "failed", request: 1, error }]);
    runner.search(ask(2, "hit"));
    turn();
    expect(answers()).toEqual([{ request: 2, totals: [1, 2, 0] }]);
  });

  it("starts matching, and the budget, before making the windows' new output into lines: each is made just before its own matching", () => {
    let converted = 0;
    const index = new SearchIndex((chunk) => (converted++, chunk));
    index.appendOutput("s1", "hit one\n");
    index.appendOutput("s2", "hit two\n");
    const convertedWhen: Record<string, number> = {};
    let waiting: () => void = () => {};
    const runner = createSearchRunner({ index, reply: (message) => void (convertedWhen[message.type] = converted), later: (action) => (waiting = action) });
    runner.search(ask(1, "hit", true));
    waiting();
    expect(convertedWhen).toEqual({ started: 0, results: 2 });
  });

  it("tells that it moves on once a window's output was made into lines, before matching it", () => {
    const { index, replies } = setup();
    let clock = 0;
    let waiting: () => void = () => {};
    const runner = createSearchRunner({ index, reply: (message) => replies.push(message), later: (action) => (waiting = action), now: () => clock });
    index.search = (_sources, _query, _moving, converted) => {
      // Converting one window's output took a while.
      clock = 30;
      converted?.();
      return [];
    };
    runner.search(ask(1, "a+", true));
    waiting();
    expect(replies.map((m) => [m.type, "at" in m ? m.at : null])).toEqual([
      ["started", 0],
      ["progress", 30],
      ["results", null],
    ]);
  });

  it("answers a search that fails while matching with a message instead of leaving it unanswered", () => {
    const { index, runner, turn, replies } = setup();
    index.search = () => {
      throw new Error("broken index");
    };
    runner.search(ask(1, "hit"));
    turn();
    expect(replies.at(-1)).toEqual({ type: "failed", request: 1, error: "The search failed: broken index" });
  });
});
