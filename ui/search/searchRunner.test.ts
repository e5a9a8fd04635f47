import { describe, expect, it } from "vitest";
import { unpackResults } from "./packedResults";
import { SearchIndex, type SearchSource } from "./searchIndex";
import type { FromSearchWorker } from "./searchProtocol";
import { createSearchRunner, SLICE_MS, type SearchRequest } from "./searchRunner";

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

/**
 * A runner over two sessions and a file, on a clock that moves a whole slice while each source
 * is matched, so that it pauses before every source but the first. Pauses wait until `resume`.
 */
function setup() {
  const index = new SearchIndex();
  index.appendOutput("s1", "hit one\n");
  index.appendOutput("s2", "hit two\nhit again\n");
  index.setFile("f1", "no match\n");
  const replies: FromSearchWorker[] = [];
  let paused: (() => void)[] = [];
  let clock = 0;
  const search = index.search.bind(index);
  index.search = (...args) => {
    clock += SLICE_MS;
    return search(...args);
  };
  const runner = createSearchRunner({
    index,
    reply: (message) => replies.push(message),
    pause: () => new Promise((resolve) => paused.push(resolve)),
    now: () => clock,
  });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const resume = async () => {
    const waiting = paused;
    paused = [];
    for (const go of waiting) go();
    await settle();
  };
  const answers = () =>
    replies.flatMap((m) => (m.type === "results" ? [{ request: m.request, totals: unpackResults(m.packed).map((r) => r.total) }] : []));
  return { index, runner, replies, resume, answers, pauses: () => paused.length };
}

describe("search runner", () => {
  it("matches every source in order between pauses, and counts only the matching as its time", async () => {
    const { runner, resume, answers, replies, pauses } = setup();
    runner.search(ask(1, "hit"));
    expect(replies).toEqual([{ type: "started", request: 1 }]);
    expect(pauses()).toBe(1);
    await resume();
    await resume();
    expect(answers()).toEqual([{ request: 1, totals: [1, 2, 0] }]);
    const answer = replies.find((m) => m.type === "results");
    // Three slices of matching, each read as one slice long; the pauses between are left out.
    expect(answer).toMatchObject({ took: 3 * SLICE_MS });
  });

  it("drops a search replaced during a pause, and runs the newest in its place", async () => {
    const { runner, resume, answers, replies } = setup();
    runner.search(ask(1, "hit"));
    runner.search(ask(2, "again"));
    runner.search(ask(3, "one"));
    await resume();
    await resume();
    await resume();
    expect(answers()).toEqual([{ request: 3, totals: [1, 0, 0] }]);
    expect(replies.filter((m) => m.type === "started").map((m) => m.request)).toEqual([1, 3]);
  });

  it("takes in output that arrives during a pause for the sources not yet matched", async () => {
    const { index, runner, resume, answers } = setup();
    runner.search(ask(1, "hit"));
    index.appendOutput("s1", "hit late\n");
    index.appendOutput("s2", "hit late\n");
    await resume();
    await resume();
    expect(answers()).toEqual([{ request: 1, totals: [1, 3, 0] }]);
  });

  it.each([
    ["a bad expression", ask(1, "a(", true), expect.stringMatching(/./)],
    ["an empty query", ask(1, ""), "empty query"],
  ])("answers %s with its error and goes on to the next search", async (_name, request, error) => {
    const { runner, resume, replies, answers } = setup();
    runner.search(request);
    await resume();
    expect(replies[0]).toEqual({ type: "failed", request: 1, error });
    runner.search(ask(2, "hit"));
    await resume();
    await resume();
    expect(answers()).toEqual([{ request: 2, totals: [1, 2, 0] }]);
  });

  it("answers a search that fails while matching with a message instead of leaving it unanswered", async () => {
    const { index, runner, resume, replies } = setup();
    index.search = () => {
      throw new Error("broken index");
    };
    runner.search(ask(1, "hit"));
    await resume();
    expect(replies.at(-1)).toEqual({ type: "failed", request: 1, error: "The search failed: broken index" });
  });
});
