// A window's lines held as one string with where each line starts. A search matches the one
// string in one pass, and the worker keeps this instead of an array of lines, so that no copy of
// the text is made per search and the worker holds about one copy of it in all.
import { LOG_LINE_CAP } from "../terminal/outputLog";

export interface JoinedLines {
  /** The lines, joined by "\n" (a line itself never holds one). */
  text: string;
  /** Where each line starts in `text`. */
  starts: Int32Array;
  /** The first line's position in its window's text. */
  first: number;
}

export const NO_LINES: JoinedLines = { text: "", starts: new Int32Array(0), first: 0 };

export function joinLines(lines: readonly string[], first: number): JoinedLines {
  const starts = new Int32Array(lines.length);
  let at = 0;
  for (let i = 0; i < lines.length; i++) {
    starts[i] = at;
    at += lines[i].length + 1;
  }
  return { text: lines.join("\n"), starts, first };
}

/** Where line `index` ends in `joined.text`: its line break, or the text's end. */
const lineEnd = (joined: JoinedLines, index: number): number =>
  index + 1 < joined.starts.length ? joined.starts[index + 1] - 1 : joined.text.length;

export const lineText = (joined: JoinedLines, index: number): string => joined.text.slice(joined.starts[index], lineEnd(joined, index));

/**
 * `earlier` followed by `lines`, whose first is at position `first`, keeping the last `cap` lines.
 * When lines went by between the two (a flood the log skipped), only the new ones are kept.
 */
export function appendLines(earlier: JoinedLines, lines: readonly string[], first: number, cap: number = LOG_LINE_CAP): JoinedLines {
  const count = earlier.starts.length;
  const added = lines.length > cap ? lines.slice(-cap) : lines;
  const addedFirst = first + lines.length - added.length;
  const keep = earlier.first + count === first ? Math.min(count, cap - added.length) : 0;
  if (keep === 0) return joinLines(added, addedFirst);
  if (added.length === 0) return earlier;
  const from = count - keep;
  const offset = earlier.starts[from];
  const kept = earlier.text.slice(offset);
  const starts = new Int32Array(keep + added.length);
  for (let i = 0; i < keep; i++) starts[i] = earlier.starts[from + i] - offset;
  let at = kept.length + 1;
  for (let i = 0; i < added.length; i++) {
    starts[keep + i] = at;
    at += added[i].length + 1;
  }
  return { text: `${kept}\n${added.join("\n")}`, starts, first: earlier.first + from };
}
