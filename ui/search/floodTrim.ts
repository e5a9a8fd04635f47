// Output for the search worker, trimmed where a terminal floods: the worker keeps a session's
// last LOG_LINE_CAP lines, so of a batch that holds more line breaks than that for one session,
// only the newest chunks that hold them can reach a kept line. Copying the rest to the worker,
// and having it read them there, took a good part of the page's time in a flood.
import { LOG_LINE_CAP } from "../terminal/outputLog";

/** Below this many characters of one session in a batch, its line breaks are not counted. */
const COUNTED_FROM_CHARS = 64 * 1024;

function lineBreaks(text: string, enough: number): number {
  let count = 0;
  for (let at = text.indexOf("\n"); at !== -1 && count <= enough; at = text.indexOf("\n", at + 1)) count++;
  return count;
}

/**
 * The batch's chunks, in arrival order, without each session's chunks older than its newest
 * ones holding more than LOG_LINE_CAP line feeds. The line cut by the oldest chunk kept is
 * itself beyond the cap. (A line feed inside an escape string is counted here though it makes
 * no line; a flood of those could cost a few of the oldest kept lines.)
 */
export function trimFloods(chunks: readonly [string, string][]): [string, string][] {
  const sizes = new Map<string, number>();
  for (const [sessionId, text] of chunks) sizes.set(sessionId, (sizes.get(sessionId) ?? 0) + text.length);
  const counted = new Map<string, number>();
  for (const [sessionId, size] of sizes) if (size >= COUNTED_FROM_CHARS) counted.set(sessionId, 0);
  if (counted.size === 0) return [...chunks];
  const kept: [string, string][] = [];
  for (let index = chunks.length - 1; index >= 0; index--) {
    const [sessionId, text] = chunks[index];
    const breaks = counted.get(sessionId);
    if (breaks === undefined) {
      kept.push(chunks[index]);
      continue;
    }
    if (breaks > LOG_LINE_CAP) continue;
    kept.push(chunks[index]);
    counted.set(sessionId, breaks + lineBreaks(text, LOG_LINE_CAP - breaks));
  }
  return kept.reverse();
}
