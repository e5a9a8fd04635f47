// The search results as one list of fixed-height rows (each group's title, then its matches),
// so that only the rows in view need drawing: ten thousand matches cost no more to show than ten.
import type { ResultGroup } from "./searchGroups";

/** Every row, title or match, has this height; a row's place follows from its index alone. */
export const SEARCH_ROW_HEIGHT = 20;

export type ResultRow =
  | { kind: "title"; group: number }
  /** `match`: the match's index in its group; `at`: its index among all matches. */
  | { kind: "match"; group: number; match: number; at: number };

/**
 * The rows, worked out on asking from where each group starts: an answer costs as much as it
 * has groups, not matches, and only the rows drawn are made.
 */
export interface ResultRows {
  /** Titles and matches together. */
  count: number;
  matchCount: number;
  /** The row at `index`, 0 <= index < count. */
  at(index: number): ResultRow;
  /** The row of the match at `at` among all matches, 0 <= at < matchCount. */
  rowOfMatch(at: number): number;
}

/** The last index whose value in the ascending `starts` is at most `value`. */
function lastAtMost(starts: readonly number[], value: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= value) low = middle;
    else high = middle - 1;
  }
  return low;
}

export function resultRows(groups: readonly ResultGroup[]): ResultRows {
  const titleRows: number[] = [];
  const firstMatches: number[] = [];
  let count = 0;
  let matchCount = 0;
  for (const group of groups) {
    titleRows.push(count);
    firstMatches.push(matchCount);
    count += 1 + group.matches.length;
    matchCount += group.matches.length;
  }
  return {
    count,
    matchCount,
    at(index) {
      const group = lastAtMost(titleRows, index);
      const match = index - titleRows[group] - 1;
      return match < 0 ? { kind: "title", group } : { kind: "match", group, match, at: firstMatches[group] + match };
    },
    rowOfMatch(at) {
      // A group without matches shares its start with the next: the last of them holds the match.
      const group = lastAtMost(firstMatches, at);
      return titleRows[group] + 1 + (at - firstMatches[group]);
    },
  };
}

/**
 * The scroll position that shows row `row` whole, moving as little as it can: unchanged when
 * the row is already in view.
 */
export function scrollToShow(row: number, scrollTop: number, viewHeight: number, rowHeight: number = SEARCH_ROW_HEIGHT): number {
  const top = row * rowHeight;
  if (top < scrollTop) return top;
  // A view lower than a row shows the row's top.
  if (top + rowHeight > scrollTop + viewHeight) return Math.min(top, Math.max(0, top + rowHeight - viewHeight));
  return scrollTop;
}

/** A run of drawn rows of one group: where it starts and its rows. */
export interface DrawnGroup {
  group: number;
  /** The index of its first row in the whole list. */
  first: number;
  rows: ResultRow[];
}

/** The rows [start, end) split into runs by group, so each group's drawn rows stay together. */
export function drawnGroups(rows: ResultRows, start: number, end: number): DrawnGroup[] {
  const runs: DrawnGroup[] = [];
  for (let index = start; index < Math.min(end, rows.count); index++) {
    const row = rows.at(index);
    const last = runs.at(-1);
    if (last && last.group === row.group) last.rows.push(row);
    else runs.push({ group: row.group, first: index, rows: [row] });
  }
  return runs;
}
