import type { Point, View } from "../workspace/types";
import { areaInCanvas, type Area } from "./visibleArea";

/** Canvas units between tidied windows, and between them and the area's edge. */
export const TIDY_GAP = 24;

interface Sized {
  width: number;
  height: number;
}

/**
 * New top-left corners for the windows, in the given (creation) order: rows from the visible
 * area's top-left corner, a gap between neighbours, wrapping before a window would pass the
 * area's right edge. A row is as tall as its tallest window, so nothing overlaps.
 */
export function tidyLayout(windows: readonly Sized[], view: View, area: Area): Point[] {
  const visible = areaInCanvas(area, view);
  const startX = visible.x + TIDY_GAP;
  const rightEdge = visible.x + visible.width - TIDY_GAP;
  let x = startX;
  let y = visible.y + TIDY_GAP;
  let rowHeight = 0;
  return windows.map((win) => {
    if (x > startX && x + win.width > rightEdge) {
      x = startX;
      y += rowHeight + TIDY_GAP;
      rowHeight = 0;
    }
    const at = { x, y };
    x += win.width + TIDY_GAP;
    rowHeight = Math.max(rowHeight, win.height);
    return at;
  });
}
