// The search results as one list of fixed-height rows (each group's title, then its matches),
// so that only the rows in view need drawing: ten thousand matches cost no more to show than ten.
import type { ResultGroup } from "./searchGroups";

/** Every row, title or match, has this height; a row's place follows from its index alone. */
export const SEARCH_ROW_HEIGHT = 20;

export type ResultRow =
  | { kind: "title"; group: number }
  /** `match`: the match's index in its group; `at`: its index among all matches. */
  | { kind: "match"; group: number; match: number; at: number };

export interface ResultRows {
  rows: ResultRow[];
  /** The row of each match, by its index among all matches. */
  rowOfMatch: number[];
}

export function resultRows(groups: readonly ResultGroup[]): ResultRows {
  const rows: ResultRow[] = [];
  const rowOfMatch: number[] = [];
  groups.forEach((group, g) => {
    rows.push({ kind: "title", group: g });
    for (let m = 0; m < group.matches.length; m++) {
      rowOfMatch.push(rows.length);
      rows.push({ kind: "match", group: g, match: m, at: rowOfMatch.length - 1 });
    }
  });
  return { rows, rowOfMatch };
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
export function drawnGroups(rows: readonly ResultRow[], start: number, end: number): DrawnGroup[] {
  const runs: DrawnGroup[] = [];
  for (let index = start; index < Math.min(end, rows.length); index++) {
    const row = rows[index];
    const last = runs.at(-1);
    if (last && last.group === row.group) last.rows.push(row);
    else runs.push({ group: row.group, first: index, rows: [row] });
  }
  return runs;
}
