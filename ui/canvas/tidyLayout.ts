import type { Point } from "../workspace/types";
import { fittingScale } from "./fitView";
import type { Area, Rect } from "./visibleArea";

/** Canvas units between tidied windows. */
export const TIDY_GAP = 24;

interface Grid {
  columns: number;
  spots: Point[];
  width: number;
  height: number;
}

/**
 * The windows, in the given (creation) order, in a grid of `columns` read row by row from
 * `origin`: each column as wide as its widest window, each row as tall as its tallest, a gap
 * between neighbours, so nothing overlaps.
 */
function gridOf(windows: readonly Rect[], columns: number, origin: Point): Grid {
  const widths = new Array<number>(columns).fill(0);
  const heights = new Array<number>(Math.ceil(windows.length / columns)).fill(0);
  windows.forEach((w, i) => {
    widths[i % columns] = Math.max(widths[i % columns], w.width);
    heights[Math.floor(i / columns)] = Math.max(heights[Math.floor(i / columns)], w.height);
  });
  const starts = (sizes: number[], from: number) => {
    let at = from;
    return sizes.map((size) => {
      const start = at;
      at += size + TIDY_GAP;
      return start;
    });
  };
  const xs = starts(widths, origin.x);
  const ys = starts(heights, origin.y);
  const extent = (sizes: number[]) => sizes.reduce((sum, size) => sum + size, 0) + (sizes.length - 1) * TIDY_GAP;
  return {
    columns,
    spots: windows.map((_, i) => ({ x: xs[i % columns], y: ys[Math.floor(i / columns)] })),
    width: extent(widths),
    height: extent(heights),
  };
}

/**
 * New top-left corners for the windows: the grid whose shape best matches the area's (the one
 * that can be shown largest), starting at the windows' present top-left corner. It depends on
 * the windows and the area's size alone, never on the view, so the same windows get the same
 * grid at any zoom, and a tidied canvas tidies to itself.
 */
export function tidyLayout(windows: readonly Rect[], area: Area): Point[] {
  if (windows.length === 0) return [];
  const origin = { x: Math.min(...windows.map((w) => w.x)), y: Math.min(...windows.map((w) => w.y)) };
  let best = gridOf(windows, 1, origin);
  let bestScale = fittingScale(best, area);
  for (let columns = 2; columns <= windows.length; columns++) {
    const grid = gridOf(windows, columns, origin);
    const scale = fittingScale(grid, area);
    if (scale > bestScale) [best, bestScale] = [grid, scale];
  }
  return best.spots;
}
