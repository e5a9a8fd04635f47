import { describe, expect, it } from "vitest";
import { OutputLog } from "../terminal/outputLog";
import { toSearchText } from "../terminal/plainText";
import { compileQuery, LINES_PER_STEP, matchLines, type LinePattern } from "./matchLines";
import { SearchIndex, type SearchSource } from "./searchIndex";

const query = (text: string, regex = false) => compileQuery({ query: text, caseSensitive: false, regex }) as LinePattern;
const sources: SearchSource[] = [
  { kind: "output", key: "s1" },
  { kind: "output", key: "s2" },
  { kind: "file", key: "f1" },
];

/** An index over two sessions and a file, and how many sources each search matched afresh. */
function fixture() {
  const index = new SearchIndex();
  index.appendOutput("s1", "hit one\n");
  index.appendOutput("s2", "hit two\n");
  index.setFile("f1", "hit three\n");
  const search = (pattern: LinePattern) => {
    let matched = 0;
    const results = index.search(sources, pattern, () => matched++);
    return { totals: results.map((r) => r.total), matched };
  };
  return { index, search };
}

describe("search index, asked the same query again", () => {
  it("matches again only the sources whose text changed since", () => {
    const { index, search } = fixture();
    expect(search(query("hit"))).toEqual({ totals: [1, 1, 1], matched: 3 });
    expect(search(query("hit"))).toEqual({ totals: [1, 1, 1], matched: 0 });
    index.appendOutput("s2", "hit again\n");
    expect(search(query("hit"))).toEqual({ totals: [1, 2, 1], matched: 1 });
    index.setFile("f1", "no match now\n");
    expect(search(query("hit"))).toEqual({ totals: [1, 2, 0], matched: 1 });
  });

  it.each([
    ["another text", query("hit"), query("one")],
    ["the same text as an expression", query("h.t"), query("h.t", true)],
    ["the same text, case-sensitive", query("hit"), compileQuery({ query: "hit", caseSensitive: true, regex: false }) as LinePattern],
  ])("matches everything again for a different query: %s", (_, first, other) => {
    const { search } = fixture();
    search(first);
    expect(search(other).matched).toBe(3);
  });

  it("finds nothing in a forgotten source, also when it comes back with other text", () => {
    const { index, search } = fixture();
    search(query("hit"));
    index.forgetOutput("s1");
    index.forgetFile("f1");
    expect(search(query("hit")).totals).toEqual([0, 1, 0]);
    index.appendOutput("s1", "hit hit\n");
    index.setFile("f1", "nothing\n");
    expect(search(query("hit")).totals).toEqual([2, 1, 0]);
  });
});

describe("search index, telling that the matching moves on", () => {
  it.each([
    // An expression could be stuck on any one line: it tells every few dozen lines as well.
    ["an expression", query("line \\d+", true), 4 + 1],
    // Plain text is matched in one linear pass per source: once, when the source is done.
    ["plain text", query("line"), 1],
  ])("%s", (_, pattern, calls) => {
    const index = new SearchIndex();
    index.appendOutput("s1", Array.from({ length: 4 * LINES_PER_STEP + 10 }, (_, i) => `line ${i}\n`).join(""));
    let moved = 0;
    const [found] = index.search([{ kind: "output", key: "s1" }], pattern, () => moved++);
    expect(found.total).toBe(4 * LINES_PER_STEP + 10);
    expect(moved).toBe(calls);
  });
});

describe("search index, output arriving between searches", () => {
  const numbered = (from: number, count: number) => Array.from({ length: count }, (_, i) => `line ${from + i} hit\n`).join("");
  const output: SearchSource[] = [{ kind: "output", key: "s" }];

  // Each case: chunks of output, with a search after each. Every answer must be the one found
  // line by line in what a log fed the same way holds at that point.
  it.each([
    ["a few lines at a time, an unfinished line between", ["a hit\nb", " hit\n$ ", "hit\n"]],
    ["past the cap of kept lines", [numbered(0, 1500), numbered(1500, 1500), "$ hit"]],
    ["a flood the log skips over", [numbered(0, 10), numbered(10, 2500), "x".repeat(1 << 20) + "\n", numbered(2510, 5)]],
    ["no output at all between two searches", [numbered(0, 3), "", numbered(3, 2)]],
  ])("%s", (_name, chunks) => {
    const index = new SearchIndex();
    const log = new OutputLog(toSearchText);
    for (const chunk of chunks) {
      index.appendOutput("s", chunk);
      log.append("s", chunk);
      const { lines, tail, first } = log.all("s")!;
      for (const pattern of [query("hit"), query("line \\d+ hit$", true)])
        expect(index.search(output, pattern)).toEqual([matchLines(tail === "" ? lines : [...lines, tail], first, pattern.pattern)]);
    }
  });
});

describe("search index, making output into lines", () => {
  it("converts a window's new output only when its turn to be matched comes", () => {
    const converted: string[] = [];
    const index = new SearchIndex((chunk) => (converted.push(chunk), toSearchText(chunk)));
    index.appendOutput("s1", "a hit\n");
    index.appendOutput("s2", "b hit\n");
    const output: SearchSource[] = [
      { kind: "output", key: "s1" },
      { kind: "output", key: "s2" },
    ];
    // The worker ended while still on the first window (a runaway there).
    const stopped = () => {
      throw new Error("ended");
    };
    const told: string[] = [];
    expect(() => index.search(output, query("hit", true), stopped, () => told.push(`converted ${converted.length}`))).toThrow("ended");
    expect(converted).toEqual(["a hit\n"]);
    // Told once the first window's output was lines, before its matching stopped.
    expect(told).toEqual(["converted 1"]);
    expect(index.search(output, query("hit", true)).map((found) => found.total)).toEqual([1, 1]);
    expect(converted).toEqual(["a hit\n", "b hit\n"]);
  });
});
