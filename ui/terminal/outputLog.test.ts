import { describe, expect, it } from "vitest";
import { LOG_LINE_CAP, LOG_LINE_LENGTH_CAP, OutputLog } from "./outputLog";
import { toPlainText } from "./plainText";

function logOf(...chunks: string[]): OutputLog {
  const log = new OutputLog();
  for (const chunk of chunks) log.append("s", chunk);
  return log;
}

describe("OutputLog lines and tail", () => {
  it.each([
    { name: "CR at the end of one chunk and LF at the start of the next give an empty line", chunks: ["a\r", "\nb\n"], lines: ["a", "", "b"] },
    { name: "styled text commits the line and keeps the rest as tail", chunks: ["a\x1b[31mred\x1b[0m\r\nnext", "\n"], lines: ["ared", "next"] },
    { name: "an unfinished line joins the next chunk", chunks: ["ab", "c", "d\ne"], lines: ["abcd"] },
    { name: "an escape-only chunk leaves the tail intact", chunks: ["abc", "\x1b[2J\x1b[H", "def\n"], lines: ["abcdef"] },
    { name: "a non-ASCII-only chunk leaves the tail intact", chunks: ["abc", "€€", "def\n"], lines: ["abcdef"] },
    { name: "escape sequences split across chunks are not recognised", chunks: ["x\x1b[3", "1my\n"], lines: ["x[31my"] },
  ])("$name", ({ chunks, lines }) => {
    expect(logOf(...chunks).recent("s", 100).lines).toEqual(lines);
  });

  it("creates no log for chunks without visible text", () => {
    const log = logOf("\x1b[0m", "日本語", "\x07");
    expect(log.recent("s")).toEqual({ lines: [], text: "" });
  });

  const numbered = (count: number) => Array.from({ length: count }, (_, i) => `line ${i}\n`);
  it.each([
    { name: "2500 lines across many chunks", count: 2500, chunks: numbered(2500) },
    { name: "2500 lines in one chunk", count: 2500, chunks: [numbered(2500).join("")] },
    { name: "4001 lines across many chunks", count: 4001, chunks: numbered(4001) },
    { name: "10001 lines across many chunks", count: 10001, chunks: numbered(10001) },
    { name: "10001 lines in chunks of 7", count: 10001, chunks: Array.from({ length: 1429 }, (_, i) => numbered(10001).slice(i * 7, i * 7 + 7).join("")) },
  ])("keeps only the last 2000 lines: $name", ({ count, chunks }) => {
    const log = logOf(...chunks);
    for (const asked of [2000, 5000, 100000]) {
      const lines = log.recent("s", asked).lines;
      expect(lines).toHaveLength(LOG_LINE_CAP);
      expect(lines[0]).toBe(`line ${count - LOG_LINE_CAP}`);
      expect(lines.at(-1)).toBe(`line ${count - 1}`);
    }
    expect(log.recent("s", 3).lines).toEqual([`line ${count - 3}`, `line ${count - 2}`, `line ${count - 1}`]);
  });
});

describe("OutputLog.recent", () => {
  const log = logOf(Array.from({ length: 60 }, (_, i) => `l${i}`).join("\n"));

  it.each([
    { count: 0, lines: ["l58"] },
    { count: -5, lines: ["l58"] },
    { count: 1, lines: ["l58"] },
    { count: 3, lines: ["l56", "l57", "l58"] },
  ])("count $count gives $lines", ({ count, lines }) => {
    expect(log.recent("s", count)).toEqual({ lines, text: lines.join("\n") });
  });

  it("defaults to the last 50 complete lines, never the unfinished tail", () => {
    const { lines, text } = log.recent("s");
    expect(lines).toHaveLength(50);
    expect(lines[0]).toBe("l9");
    expect(lines.at(-1)).toBe("l58");
    expect(text.endsWith("l57\nl58")).toBe(true);
  });

  it("returns no lines for output without a line break yet", () => {
    expect(logOf("prompt $ ").recent("s")).toEqual({ lines: [], text: "" });
  });

  it("returns no lines for a session that never produced output", () => {
    expect(log.recent("other", 10)).toEqual({ lines: [], text: "" });
  });
});

describe("OutputLog under a flood", () => {
  /** What the log must hold: every chunk converted on its own, joined, cut into lines. */
  function expected(chunks: string[], count: number): string[] {
    const pieces = chunks.map(toPlainText).join("").split("\n");
    pieces.pop();
    return pieces.slice(-Math.min(LOG_LINE_CAP, count));
  }

  const styled = (chunk: number, lines: number, width: number) =>
    Array.from({ length: lines }, (_, i) => `\x1b[3${i % 8}m${chunk}:${i}\x1b[0m ${"x".repeat(width)}\r\n`).join("");
  const chunksOf = (count: number, make: (i: number) => string) => Array.from({ length: count }, (_, i) => make(i));

  it.each([
    { name: "many short lines, far past what is held back", chunks: chunksOf(400, (i) => styled(i, 100, 60)) },
    { name: "long lines, so every chunk counts", chunks: chunksOf(300, (i) => styled(i, 2, 4000)) },
    { name: "lines that span chunks", chunks: chunksOf(12000, (i) => `part ${i} ${"y".repeat(100)}${i % 3 === 0 ? "\n" : ""}`) },
    { name: "escape-only chunks between text", chunks: chunksOf(3000, (i) => (i % 2 ? "\x1b[2J\x1b[H".repeat(100) : styled(i, 5, 200))) },
  ])("gives what converting every chunk would: $name", ({ chunks }) => {
    const log = new OutputLog();
    chunks.forEach((chunk, i) => {
      log.append("s", chunk);
      // Reads now and then, as agent tracking does, must not change what later reads give.
      if (i % 7001 === 0) expect(log.recent("s", LOG_LINE_CAP).lines).toEqual(expected(chunks.slice(0, i + 1), LOG_LINE_CAP));
    });
    expect(log.recent("s", 100000).lines).toEqual(expected(chunks, 100000));
  });
});

describe("OutputLog line length", () => {
  /** `length` characters that differ along the line, so a cut at the wrong end shows. */
  const text = (length: number) => Array.from({ length: Math.ceil(length / 8) }, (_, i) => `${i}`.padStart(8, ".")).join("").slice(0, length);
  const inChunks = (whole: string, size: number) => Array.from({ length: Math.ceil(whole.length / size) }, (_, i) => whole.slice(i * size, (i + 1) * size));
  const flood = text(10 * 1024 * 1024);

  it.each([
    { name: "10 MB without a break in 8 KiB chunks, then a break", chunks: [...inChunks(flood, 8192), "\n"], line: flood.slice(-LOG_LINE_LENGTH_CAP) },
    { name: "10 MB without a break in one chunk, then more and a break", chunks: [flood, "tail\n"], line: (flood + "tail").slice(-LOG_LINE_LENGTH_CAP) },
    { name: "a long line between two breaks in one chunk", chunks: [`a\n${text(100000)}\nb\n`], line: text(100000).slice(-LOG_LINE_LENGTH_CAP) },
    { name: "a line exactly at the cap stays whole", chunks: [text(LOG_LINE_LENGTH_CAP - 1), "x\n"], line: text(LOG_LINE_LENGTH_CAP - 1) + "x" },
  ])("keeps the newest 64 KiB of a line: $name", ({ chunks, line }) => {
    const log = logOf(...chunks);
    const lines = log.recent("s", LOG_LINE_CAP).lines;
    expect(lines.every((l) => l.length <= LOG_LINE_LENGTH_CAP)).toBe(true);
    expect(lines).toContain(line);
  });

  it("lines before and after a flood without breaks are kept as they were", () => {
    const log = logOf("before\n", ...inChunks(flood, 8192), "\nafter\n");
    expect(log.recent("s", 3).lines).toEqual(["before", flood.slice(-LOG_LINE_LENGTH_CAP), "after"]);
  });
});

describe("OutputLog.position and since", () => {
  const numbered = (from: number, count: number) => Array.from({ length: count }, (_, i) => `n${from + i}\n`).join("");

  it.each([
    { name: "nothing yet", before: [], after: ["a\nb\n"], lines: ["a", "b"] },
    { name: "the unfinished line at the mark comes after it", before: ["old\n$ "], after: ["codex\r\nnew\n"], lines: ["$ codex", "new"] },
    { name: "nothing after the mark", before: ["old\n"], after: [], lines: [] },
    { name: "only the newest `count` lines", before: ["old\n"], after: [numbered(0, 10)], lines: ["n7", "n8", "n9"] },
    { name: "lines past the cap after the mark", before: ["old\n"], after: [numbered(0, 5000)], lines: ["n4997", "n4998", "n4999"] },
    { name: "a flood converted in one go after the mark", before: ["old\n"], after: ["skipped\n", numbered(0, 3000), "x".repeat(1 << 20), "\nlast\n"], lines: ["n2999", "x".repeat(LOG_LINE_LENGTH_CAP), "last"] },
  ])("$name", ({ before, after, lines }) => {
    const log = logOf(...before);
    const mark = log.position("s");
    for (const chunk of after) log.append("s", chunk);
    expect(log.since("s", mark, 3)).toEqual({ lines, text: lines.join("\n") });
  });

  it("a mark taken before the log was cut keeps counting from the same place", () => {
    const log = logOf(numbered(0, 4500));
    const mark = log.position("s");
    expect(mark).toBe(4500);
    log.append("s", numbered(4500, 4500));
    expect(log.position("s")).toBe(9000);
    expect(log.since("s", mark, 1).lines).toEqual(["n8999"]);
    expect(log.since("s", 8998, 100).lines).toEqual(["n8998", "n8999"]);
  });

  it("a flood whose older part is never converted still counts as after the mark", () => {
    const log = logOf("old\n");
    const mark = log.position("s");
    for (const chunk of ["skipped\n", numbered(0, 1000), numbered(1000, 1001)]) log.append("s", chunk);
    const { lines } = log.since("s", mark, 100000);
    expect([lines.length, lines[0], lines.at(-1)]).toEqual([2001, "n0", "n2000"]);
    expect(log.position("s")).toBeGreaterThan(mark + lines.length);
  });

  it("an unknown session is at 0 and has nothing", () => {
    expect(new OutputLog().position("s")).toBe(0);
    expect(new OutputLog().since("s", 0, 5)).toEqual({ lines: [], text: "" });
  });
});

describe("what a log holds, given again", () => {
  it("makes the same lines in another log, resumed where the converted ones end, converting nothing when read", () => {
    const log = new OutputLog();
    log.append("s", Array.from({ length: LOG_LINE_CAP + 2 }, (_, i) => `n${i}\r\n`).join("") + "$ ");
    log.recent("s");
    log.append("s", "ls\n\x1b[31mthree\x1b[0m\npart");
    const held = log.held("s");
    // The converted lines (the newest up to the cap, numbered as all() numbers them) and tail,
    // then the chunk still unread, as it came.
    expect(held.unread).toEqual(["ls\n\x1b[31mthree\x1b[0m\npart"]);
    expect(held.converted && { count: held.converted.lines.length, oldest: held.converted.lines[0], tail: held.converted.tail, first: held.converted.first }).toEqual({
      count: LOG_LINE_CAP,
      oldest: "n2",
      tail: "$ ",
      first: 2,
    });
    const copy = new OutputLog();
    copy.resume("s", held.converted!.first + held.converted!.lines.length, held.converted!.tail);
    for (const text of held.unread) copy.append("s", text);
    expect(copy.all("s")).toEqual({ lines: ["$ ls", "three"], tail: "part", first: LOG_LINE_CAP + 2 });
    expect(log.all("s")!.lines.slice(-2)).toEqual(["$ ls", "three"]);
  });

  it.each([
    ["a session without output", [], { converted: null, unread: [] }],
    ["output not read yet", ["one\n", "tw"], { converted: null, unread: ["one\n", "tw"] }],
  ])("has nothing converted for %s", (_, chunks, held) => {
    const log = new OutputLog();
    for (const chunk of chunks) log.append("s", chunk);
    expect(log.held("s")).toEqual(held);
  });

  it("resumes a session's log in place of what it held, with its unfinished line cut to the cap", () => {
    const log = logOf("old\nlines\n");
    log.append("s", "unread\n");
    log.resume("s", 7, "x".repeat(LOG_LINE_LENGTH_CAP + 5));
    log.append("s", "y\n");
    expect(log.all("s")).toEqual({ lines: ["x".repeat(LOG_LINE_LENGTH_CAP - 1) + "y"], tail: "", first: 7 });
  });
});

describe("OutputLog.take", () => {
  it("hands over the lines held; the log keeps its unfinished line and goes on counting from the same place", () => {
    const log = logOf("a\nb\n$ ");
    expect(log.take("s")).toEqual({ lines: ["a", "b"], tail: "$ ", first: 0 });
    expect(log.all("s")).toEqual({ lines: [], tail: "$ ", first: 2 });
    log.append("s", "ls\nc\n");
    expect(log.take("s")).toEqual({ lines: ["$ ls", "c"], tail: "", first: 2 });
    expect(log.position("s")).toBe(4);
  });

  it("hands over only the newest lines up to the cap, numbered as all() numbers them", () => {
    const log = logOf(Array.from({ length: LOG_LINE_CAP + 3 }, (_, i) => `n${i}\n`).join(""));
    const taken = log.take("s")!;
    expect([taken.lines.length, taken.lines[0], taken.first]).toEqual([LOG_LINE_CAP, "n3", 3]);
    expect(log.position("s")).toBe(LOG_LINE_CAP + 3);
  });

  it("has nothing for a session without output", () => {
    expect(new OutputLog().take("s")).toBeNull();
  });
});
