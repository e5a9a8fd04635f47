import { describe, expect, it } from "vitest";
import { joinLines } from "./joinedLines";
import { compileQuery, matchJoined, matchJoinedLines, matchLines, type LinePattern, type QueryOptions } from "./matchLines";
import { SearchIndex } from "./searchIndex";
import { LOG_LINE_CAP } from "../terminal/outputLog";
import { LINES_PER_STEP } from "./matchLines";

const plain = (query: string): QueryOptions => ({ query, caseSensitive: false, regex: false });
const query = (options: QueryOptions) => compileQuery(options) as LinePattern;
const pattern = (options: QueryOptions) => query(options).pattern;

/** What a search over one session's raw output finds: each match as its line and matched text. */
function found(output: string[], options: QueryOptions) {
  const index = new SearchIndex();
  for (const chunk of output) index.appendOutput("s", chunk);
  const [result] = index.search([{ kind: "output", key: "s" }], query(options));
  // Plain text is found in the lines joined; line by line must give the very same answer.
  if (!options.regex) expect(index.search([{ kind: "output", key: "s" }], { ...query(options), literal: false })).toEqual([result]);
  return result.matches.map((m) => [m.line, m.match]);
}

describe("search matching", () => {
  it.each([
    ["plain text, case-insensitive by default", ["Error: disk full\nno error here\n"], plain("ERROR"), [[0, "Error"], [1, "error"]]],
    ["case-sensitive when asked", ["Error\nerror\n"], { query: "Error", caseSensitive: true, regex: false }, [[0, "Error"]]],
    ["regex metacharacters are literal in plain text", ["a.b axb\n"], plain("a.b"), [[0, "a.b"]]],
    ["a regular expression", ["exit 1\nexit 23\nexit\n"], { query: "exit \\d+", caseSensitive: false, regex: true }, [[0, "exit 1"], [1, "exit 23"]]],
    ["every match in a line", ["ab ab ab\n"], plain("ab"), [[0, "ab"], [0, "ab"], [0, "ab"]]],
    ["an expression matching empty text finds only real matches", ["xaay\n"], { query: "a*", caseSensitive: false, regex: true }, [[0, "aa"]]],
    ["escapes and colours do not split a word", ["\x1b[31mfa\x1b[0mtal\r\n"], plain("fatal"), [[0, "fatal"]]],
    ["a word split across two chunks", ["MARK", "ER_ONE\n"], plain("marker_one"), [[0, "MARKER_ONE"]]],
    ["the unfinished last line (a prompt) is searched", ["done\n$ prompt-here"], plain("prompt"), [[1, "prompt"]]],
    ["non-ASCII case folding", ["ÄRGER\n"], plain("ärger"), [[0, "ÄRGER"]]],
    ["a combining mark matches the composed letter", ["cafe\u0301 open\n"], plain("café"), [[0, "café"]]],
    ["a composed query matches decomposed output and vice versa", ["caf\u00e9\n"], plain("cafe\u0301"), [[0, "café"]]],
    ["wide characters", ["ビルド失敗: 日本語テスト\n"], plain("日本語"), [[0, "日本語"]]],
    ["characters beyond the basic plane", ["ok 🚀 launched\n"], plain("🚀 launched"), [[0, "🚀 launched"]]],
    [
      "a line the emulator wraps is one line: a match across the wrap is found",
      [`${"x".repeat(117)}WRAPPED${"y".repeat(200)}\n`],
      plain("wrapped"),
      [[0, "WRAPPED"]],
    ],
  ])("%s", (_name, output, options, expected) => {
    expect(found(output, options)).toEqual(expected);
  });

  it("across the start of a kept log: dropped lines are gone, the first kept one is found at its position", () => {
    const total = LOG_LINE_CAP + 500;
    const output = Array.from({ length: total }, (_, i) => `line ${i} marker\n`).join("");
    const index = new SearchIndex();
    index.appendOutput("s", output);
    const [result] = index.search([{ kind: "output", key: "s" }], query(plain("line 500 marker")));
    expect(result.matches.map((m) => m.line)).toEqual([500]);
    const [gone] = index.search([{ kind: "output", key: "s" }], query(plain("line 499 marker")));
    expect(gone.total).toBe(0);
  });

  it.each([
    ["line by line", matchLines],
    ["in the lines joined", matchJoinedLines],
  ])("keeps the newest matches up to the limit, counts the rest, and numbers them from the end: %s", (_, match) => {
    const lines = Array.from({ length: 10 }, (_, i) => `hit ${i}`);
    const result = match(lines, 100, pattern(plain("hit")), 3);
    expect(result.total).toBe(10);
    expect(result.matches.map((m) => [m.line, m.fromEnd])).toEqual([[107, 2], [108, 1], [109, 0]]);
  });

  it("finds the same in the lines joined as line by line, with empty lines, several matches a line and none at the end", () => {
    const lines = ["", "hit hit", "", "", "x hit", "hithit", "nothing", ""];
    for (const limit of [0, 1, 3, 200]) {
      const p = pattern(plain("HIT"));
      expect(matchJoinedLines(lines, 7, p, limit)).toEqual(matchLines(lines, 7, p, limit));
    }
    expect(matchJoinedLines([], 0, pattern(plain("hit")))).toEqual({ matches: [], total: 0 });
  });

  it("shows a few words of context around a match, cut at word boundaries", () => {
    const line = "the quick brown fox jumps over the lazy dog and keeps running across the wide green field NEEDLE then on and on through the trees until evening falls over the hills";
    const [match] = matchLines([line], 0, pattern(plain("needle"))).matches;
    expect(match.match).toBe("NEEDLE");
    expect(match.before.startsWith("…")).toBe(true);
    expect(match.before.endsWith("wide green field ")).toBe(true);
    expect(match.after.startsWith(" then on")).toBe(true);
    expect(match.after.endsWith("…")).toBe(true);
    expect(`${match.before}${match.match}${match.after}`.length).toBeLessThan(line.length);
  });

  it.each([
    ["an empty query compiles to nothing", plain(""), null],
    ["a bad expression gives its error", { query: "(unclosed", caseSensitive: false, regex: true }, "error"],
    ["the same text as plain text is fine", plain("(unclosed"), "pattern"],
  ])("%s", (_name, options, outcome) => {
    const compiled = compileQuery(options);
    if (outcome === null) expect(compiled).toBeNull();
    else if (outcome === "error") expect(compiled?.error).toMatch(/./);
    else expect(compiled?.pattern).toBeInstanceOf(RegExp);
  });

  it("searches a file's text by its lines, CR LF or LF", () => {
    const index = new SearchIndex();
    index.setFile("w1", "alpha\r\nbeta\ngamma beta\n");
    const [result] = index.search([{ kind: "file", key: "w1" }], query(plain("beta")));
    expect(result.matches.map((m) => [m.line, m.before, m.match, m.after])).toEqual([
      [1, "", "beta", ""],
      [2, "gamma ", "beta", ""],
    ]);
    index.forgetFile("w1");
    expect(index.search([{ kind: "file", key: "w1" }], query(plain("beta")))[0].total).toBe(0);
  });

  it("a forgotten session's output is no longer found", () => {
    const index = new SearchIndex();
    index.appendOutput("s", "secret\n");
    index.forgetOutput("s");
    expect(index.search([{ kind: "output", key: "s" }], query(plain("secret")))[0].total).toBe(0);
  });
});

/** Lines where the quicker ways of matching could go wrong: case folding, anchors, line ends. */
const TRICKY_LINES = [
  "Straße STRASSE ſtraße strasse",
  "KELVIN 5\u212a k Kilo",
  "İstanbul istanbul ı",
  "ΣΊΣΥΦΟΣ σίσυφος ς",
  "🚀 rocket 🚀🚀",
  "cafe\u0301 café",
  "line\u2028sep end",
  "cr\rinside end",
  "",
  "aaa aaaa a",
  "aa b",
  "tab\there end",
];

/** The answer line by line with the query's own pattern: what the quicker ways must give too. */
const lineByLine = (lines: string[], query: LinePattern) => matchLines(lines, 0, query.pattern);

describe("search matching, the quicker ways find the same as line by line", () => {
  it.each([
    // [query, case-sensitive, whether the quicker pattern applies]
    ["s", false, true],
    ["K", false, true],
    ["str", false, true],
    ["kelvin", false, true],
    ["aa", false, true],
    ["ss", false, true],
    ["istanbul", false, true],
    ["σ", false, false],
    ["é", false, false],
    ["🚀", false, false],
    ["K", true, true],
    ["aa", true, true],
    ["ß", true, true],
    ["🚀 r", true, false],
  ])("plain text %j, case-sensitive %s", (text, caseSensitive, quick) => {
    const query = compileQuery({ query: text, caseSensitive, regex: false }) as LinePattern;
    expect(query.quick !== undefined).toBe(quick);
    expect(matchJoined(joinLines(TRICKY_LINES, 0), "", query)).toEqual(lineByLine(TRICKY_LINES, query));
  });

  it("only ſ and the Kelvin sign fold to an ASCII letter in Unicode mode and not in the other", () => {
    const differ: string[] = [];
    for (let code = 0x80; code <= 0xffff; code++) {
      if (code >= 0xd800 && code <= 0xdfff) continue;
      const char = String.fromCharCode(code);
      if (/[a-z]/iu.test(char) !== /[a-z]/i.test(char)) differ.push(char);
    }
    expect(differ).toEqual(["\u017f", "\u212a"]);
  });

  it.each([
    ["^\\w+"],
    ["\\w+$"],
    ["end$"],
    ["^$"],
    ["\\b\\w"],
    ["a*"],
    ["$"],
    ["."],
    ["ſ|k\\b"],
    ["[^a]+"],
    ["\\s\\S"],
    ["e\\n?"],
    ["a(?=a)"],
    ["(?<=a)a"],
    ["\\w(?!\\s)"],
  ])("expression %s", (source) => {
    // With and without line ends other than "\n" inside lines.
    const withoutOtherEnds = TRICKY_LINES.filter((line) => !/[\r\u2028]/.test(line));
    for (const lines of [TRICKY_LINES, withoutOtherEnds])
      for (const caseSensitive of [false, true]) {
        const query = compileQuery({ query: source, caseSensitive, regex: true }) as LinePattern;
        expect(matchJoined(joinLines(lines, 0), "", query)).toEqual(lineByLine(lines, query));
      }
  });

  it("an expression being typed is plain text until its first character that means more than itself", () => {
    const lines = ["warnings 10", "warnings 12 and warnings 11", "no warnings", "Warnings 1"];
    const typed = "warnings 1[0-2]$";
    for (let length = 1; length <= typed.length; length++) {
      const query = compileQuery({ query: typed.slice(0, length), caseSensitive: false, regex: true });
      if (!query?.pattern) continue;
      expect(query.literal).toBe(length <= "warnings 1".length);
      expect(matchJoined(joinLines(lines, 0), "", query)).toEqual(lineByLine(lines, query));
    }
  });

  it("an expression over more lines than one step, with a match per line and an unfinished last line", () => {
    const lines = Array.from({ length: 3 * LINES_PER_STEP + 7 }, (_, i) => `item ${i} done`);
    const query = compileQuery({ query: "\\d+ done$", caseSensitive: false, regex: true }) as LinePattern;
    let moved = 0;
    const result = matchJoined(joinLines(lines, 40), "item 999 done", query, () => moved++);
    expect(result).toEqual(matchLines([...lines, "item 999 done"], 40, query.pattern));
    expect(result.total).toBe(lines.length + 1);
    expect(moved).toBe(3);
  });
});
