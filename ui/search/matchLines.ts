// The matching behind the search across windows: a query made into one pattern, and the
// matches of that pattern in a window's lines, newest first, each with a little context.
import { joinLines, lineText, type JoinedLines } from "./joinedLines";

export interface QueryOptions {
  query: string;
  caseSensitive: boolean;
  regex: boolean;
}

/** A query ready to match; `literal`: it is the query's own text, which never spans a line break. */
export interface LinePattern {
  pattern: RegExp;
  literal: boolean;
  /** Plain text only: a quicker pattern that finds the same, where there is one (see quickLiteral). */
  quick?: QuickLiteral;
}

/**
 * Plain text matched without Unicode mode, which the engine runs many times faster. It finds
 * the same matches, each `length` long, except in a text that `unlessIn` finds something in.
 */
export interface QuickLiteral {
  pattern: RegExp;
  length: number;
  unlessIn: RegExp | null;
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

/** The only characters that Unicode mode folds to an ASCII letter (to s and k) and the other mode does not. */
const FOLDED_TO_ASCII = /[\u017f\u212a]/;

/**
 * Without Unicode mode, case-sensitive text is matched code unit for code unit, which is the same
 * as code point for code point where the query holds no surrogates. Ignoring case, the other mode
 * folds no character outside ASCII to an ASCII letter, so an ASCII query finds the same unless the
 * text holds one of the two characters that Unicode mode folds to its s or k.
 */
function quickLiteral(text: string, source: string, caseSensitive: boolean): QuickLiteral | undefined {
  if (/[\ud800-\udfff]/.test(text)) return undefined;
  if (caseSensitive) return { pattern: new RegExp(source, "g"), length: text.length, unlessIn: null };
  if (!/^[\x00-\x7f]*$/.test(text)) return undefined;
  return { pattern: new RegExp(source, "gi"), length: text.length, unlessIn: /[sk]/i.test(text) ? FOLDED_TO_ASCII : null };
}

/**
 * The pattern for a query: its text literally, or as a regular expression; case-insensitive
 * unless asked. Unicode-aware, and composed (NFC) as the searched text is. An empty query
 * compiles to nothing; a bad expression gives the engine's message.
 */
export function compileQuery({ query, caseSensitive, regex }: QueryOptions): CompiledQuery | null {
  if (query === "") return null;
  const text = query.normalize("NFC");
  const escaped = escapeRegExp(text);
  const source = regex ? text : escaped;
  const flags = caseSensitive ? "gu" : "giu";
  try {
    const pattern = new RegExp(source, flags);
    // An expression without any of the characters that mean more than themselves is plain text,
    // as every expression being typed is until its first such character.
    return regex && escaped !== text ? { pattern, literal: false } : { pattern, literal: true, quick: quickLiteral(text, source, caseSensitive) };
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

/**
 * Lines matched between two calls of `moving`: few enough that a slow expression that still
 * moves on tells so well within the page's budget.
 */
export const LINES_PER_STEP = 64;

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

/** Found matches: `spans` holds the start and end of the newest of them (at most the limit asked), in text order. */
interface Spans {
  spans: number[];
  total: number;
}

const newest = (spans: number[], limit: number): Spans => ({ spans: spans.length > 2 * limit ? spans.slice(spans.length - 2 * limit) : spans, total: spans.length / 2 });

/**
 * Matches of a fixed length counted by asking only whether there is a next one: no match object
 * is made per match, which is most of the cost where nearly every line matches.
 */
function quickSpans(text: string, { pattern, length }: QuickLiteral, limit: number): Spans {
  const ends = new Int32Array(Math.max(limit, 1));
  let total = 0;
  pattern.lastIndex = 0;
  while (pattern.test(text)) ends[total++ % ends.length] = pattern.lastIndex;
  const kept = Math.min(limit, total);
  const spans: number[] = new Array(2 * kept);
  for (let k = 0; k < kept; k++) {
    const end = ends[(total - kept + k) % ends.length];
    spans[2 * k] = end - length;
    spans[2 * k + 1] = end;
  }
  return { spans, total };
}

/** Every match in lines `from`..`to` of `joined`, one line at a time, as offsets in the whole text. */
function spansByLine(joined: JoinedLines, from: number, to: number, pattern: RegExp, into: number[]): void {
  for (let index = from; index < to; index++) {
    const start = joined.starts[index];
    for (const at of spansIn(lineText(joined, index), pattern)) into.push(start + at);
  }
}

/**
 * An expression's matches, one line at a time, calling `moving` every LINES_PER_STEP lines: a
 * runaway expression stays stuck on one line, a slow one moves on. Line by line, the engine's
 * own limit on a line's backtracking costs only that line's matches.
 */
function expressionSpans(joined: JoinedLines, pattern: RegExp, limit: number, moving: () => void): Spans {
  const spans: number[] = [];
  const count = joined.starts.length;
  for (let from = 0; from < count; from += LINES_PER_STEP) {
    if (from > 0) moving();
    spansByLine(joined, from, Math.min(count, from + LINES_PER_STEP), pattern, spans);
  }
  return newest(spans, limit);
}

function joinedSpans(joined: JoinedLines, query: LinePattern, limit: number, moving: () => void): Spans {
  if (!query.literal) return expressionSpans(joined, query.pattern, limit, moving);
  const { quick } = query;
  if (quick && !quick.unlessIn?.test(joined.text)) return quickSpans(joined.text, quick, limit);
  return newest(spansIn(joined.text, query.pattern), limit);
}

/**
 * The matches of a compiled query in a window's text: `joined`, then `tail` (its unfinished
 * last line, or ""). The newest `limit` are kept with their context; older ones are counted
 * only. `moving`: as for matchLines; plain text, matched in linear time, never calls it.
 */
export function matchJoined(
  joined: JoinedLines,
  tail: string,
  query: LinePattern,
  moving: () => void = () => {},
  limit: number = MATCHES_PER_WINDOW,
): WindowMatches {
  const tailSpans = tail === "" ? [] : spansIn(tail, query.pattern);
  const tailTotal = tailSpans.length / 2;
  const { spans, total } = joinedSpans(joined, query, Math.max(0, limit - tailTotal), moving);
  const all = total + tailTotal;
  const kept = spans.length / 2;
  const matches: LineMatch[] = new Array(kept);
  // The kept matches in the joined lines are its newest: walk the lines back alongside them.
  let index = joined.starts.length - 1;
  for (let k = kept - 1; k >= 0; k--) {
    const start = spans[2 * k];
    while (joined.starts[index] > start) index--;
    const lineStart = joined.starts[index];
    matches[k] = lineMatch(lineText(joined, index), joined.first + index, start - lineStart, spans[2 * k + 1] - lineStart, all - 1 - (total - kept + k));
  }
  const tailPosition = joined.first + joined.starts.length;
  for (let t = Math.max(0, tailTotal - limit); t < tailTotal; t++) {
    matches.push(lineMatch(tail, tailPosition, tailSpans[2 * t], tailSpans[2 * t + 1], tailTotal - 1 - t));
  }
  return { matches, total: all };
}

/** matchJoined over lines given one by one, without a tail: the same answer as matchLines for plain text. */
export function matchJoinedLines(lines: readonly string[], first: number, pattern: RegExp, limit: number = MATCHES_PER_WINDOW): WindowMatches {
  return matchJoined(joinLines(lines, first), "", { pattern, literal: true }, () => {}, limit);
}
