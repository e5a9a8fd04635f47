// Which rows of a long tree are drawn: only those in view, and the open folders above them.
import type { TreeRows } from "./treeState";

/** Every row has this height, so a row's place follows from its index alone. */
export const TREE_ROW_HEIGHT = 26;
/** Rows drawn beyond each edge of the view, so a quick scroll shows no gap. */
const OVERSCAN = 10;

/**
 * The rows to draw, [start, end), for the scroll position and the height of the view, in a
 * list whose rows are all `rowHeight` high.
 */
export function rowWindow(
  scrollTop: number,
  viewHeight: number,
  count: number,
  rowHeight: number = TREE_ROW_HEIGHT,
): { start: number; end: number } {
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const shown = Math.ceil(Math.max(0, viewHeight) / rowHeight) + 1;
  const start = Math.max(0, Math.min(first, count) - OVERSCAN);
  const end = Math.min(count, first + shown + OVERSCAN);
  return { start, end };
}

/**
 * The open folders whose rows have scrolled above the top of the view while some of their
 * children are still in it, outermost first: their rows stay pinned at the top so that the
 * folder can be closed from there.
 */
export function stickyRows(rows: TreeRows, scrollTop: number): number[] {
  const first = Math.floor(Math.max(0, scrollTop) / TREE_ROW_HEIGHT);
  if (first <= 0 || first >= rows.count) return [];
  const chain: number[] = [];
  for (let at = rows.at(first).parent; at >= 0; at = rows.at(at).parent) if (at < first) chain.unshift(at);
  return chain;
}
