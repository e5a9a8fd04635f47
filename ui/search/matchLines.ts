// The matching behind the search across windows: a query made into one pattern, and the
// matches of that pattern in a window's lines, newest first, each with a little context.

export interface QueryOptions {
  query: string;
  caseSensitive: boolean;
  regex: boolean;
}

/** A query ready to match; `literal`: it is the query's own text, which never spans a line break. */
export interface LinePattern {
  pattern: RegExp;
  literal: boolean;
}

export type CompiledQuery = (LinePattern & { error?: undefined }) | { pattern?: undefined; error: string };

/** The most matches kept per window; the rest are only counted. */
export const MATCHES_PER_WINDOW = 200;
/** Characters of context shown before and after a match. */
const CONTEXT_BEFORE = 40;
const CONTEXT_AFTER = 60;
/** A longer match is shown cut to this many characters. */
const MATCH_SHOWN = 200;

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * The pattern for a query: its text literally, or as a regular expression; case-insensitive
 * unless asked. Unicode-aware, and composed (NFC) as the searched text is. An empty query
 * compiles to nothing; a bad expression gives the engine's message.
 */
export function compileQuery({ query, caseSensitive, regex }: QueryOptions): CompiledQuery | null {
  if (query === "") return null;
  const source = regex ? query.normalize("NFC") : escapeRegExp(query.normalize("NFC"));
  try {
    return { pattern: new RegExp(source, caseSensitive ? "gu" : "giu"), literal: !regex };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

export interface LineMatch {
  /** The line's position in its window's text (0 for the first line ever kept). */
  line: number;
  /** How many matches come after this one in the window's text: where the emulator finds it from the end. */
  fromEnd: number;
  before: string;
  match: string;
  after: string;
}

export interface WindowMatches {
  /** The newest MATCHES_PER_WINDOW at most, in text order. */
  matches: LineMatch[];
  /** Every match in the text, kept or not. */
  total: number;
}

/** Context cut at a word boundary where one is near, with an ellipsis where text was left out. */
function contextBefore(line: string, start: number): string {
  if (start <= CONTEXT_BEFORE) return line.slice(0, start);
  const cut = line.slice(start - CONTEXT_BEFORE, start);
  const space = cut.indexOf(" ");
  return "…" + (space >= 0 && space < cut.length - 1 ? cut.slice(space + 1) : cut);
}

function contextAfter(line: string, end: number): string {
  if (line.length - end <= CONTEXT_AFTER) return line.slice(end);
  const cut = line.slice(end, end + CONTEXT_AFTER);
  const space = cut.lastIndexOf(" ");
  return (space > 0 ? cut.slice(0, space) : cut) + "…";
}

/** Start and end of every non-empty match in one line. */
function spansIn(line: string, pattern: RegExp): number[] {
  const spans: number[] = [];
  pattern.lastIndex = 0;
  for (let found = pattern.exec(line); found !== null; found = pattern.exec(line)) {
    if (found[0] === "") {
      // An empty match finds nothing to show; step past it (a whole code point) and go on.
      pattern.lastIndex += line.codePointAt(pattern.lastIndex)! > 0xffff ? 2 : 1;
      if (pattern.lastIndex > line.length) break;
      continue;
    }
    spans.push(found.index, found.index + found[0].length);
  }
  return spans;
}

/** A match at `start`..`end` of `line` (at position `position`), with its context. */
function lineMatch(line: string, position: number, start: number, end: number, fromEnd: number): LineMatch {
  const shownEnd = Math.min(end, start + MATCH_SHOWN);
  return {
    line: position,
    fromEnd,
    before: contextBefore(line, start),
    match: line.slice(start, shownEnd),
    after: shownEnd < end ? "…" : contextAfter(line, end),
  };
}

/** Lines matched between two calls of matchLines' `moving`. */
export const LINES_PER_STEP = 256;

/**
 * The matches of `pattern` (a global one) in `lines`, whose first is at position `first`. The
 * newest `limit` are kept with their context; older ones are counted only. `moving` is called
 * every LINES_PER_STEP lines: a watcher then knows the matching is not stuck on one line.
 */
export function matchLines(
  lines: readonly string[],
  first: number,
  pattern: RegExp,
  limit: number = MATCHES_PER_WINDOW,
  moving: () => void = () => {},
): WindowMatches {
  const newestFirst: LineMatch[] = [];
  let total = 0;
  for (let index = lines.length - 1; index >= 0; index--) {
    if ((lines.length - index) % LINES_PER_STEP === 0) moving();
    const line = lines[index];
    const spans = spansIn(line, pattern);
    for (let s = spans.length - 2; s >= 0; s -= 2) {
      if (newestFirst.length < limit) newestFirst.push(lineMatch(line, first + index, spans[s], spans[s + 1], total));
      total++;
    }
  }
  return { matches: newestFirst.reverse(), total };
}

/**
 * The same answer as matchLines for a pattern that never spans a line break, found in one pass
 * over the lines joined: a call into the expression engine per match rather than per line,
 * which for a rare match in many lines is many times faster.
 */
export function matchJoinedLines(
  lines: readonly string[],
  first: number,
  pattern: RegExp,
  limit: number = MATCHES_PER_WINDOW,
): WindowMatches {
  const text = lines.join("\n");
  const spans = spansIn(text, pattern);
  const total = spans.length / 2;
  const kept = Math.min(limit, total);
  const matches: LineMatch[] = new Array(kept);
  // The kept matches are the newest: walk the lines back from the end alongside them.
  let index = lines.length - 1;
  let lineStart = text.length - (lines[index]?.length ?? 0);
  for (let k = total - 1; k >= total - kept; k--) {
    const start = spans[2 * k];
    while (start < lineStart) lineStart -= lines[--index].length + 1;
    matches[k - (total - kept)] = lineMatch(lines[index], first + index, start - lineStart, spans[2 * k + 1] - lineStart, total - 1 - k);
  }
  return { matches, total };
}

/**
 * The matches of a compiled query in `lines`, by the quicker way where it gives the same answer.
 * `moving`: as for matchLines; plain text, matched in linear time, never calls it.
 */
export function matchQuery(lines: readonly string[], first: number, { pattern, literal }: LinePattern, moving?: () => void): WindowMatches {
  return literal ? matchJoinedLines(lines, first, pattern) : matchLines(lines, first, pattern, MATCHES_PER_WINDOW, moving);
}
