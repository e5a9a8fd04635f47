import type { Point, View } from "../workspace/types";
import { areaInCanvas, overlaps, type Area, type Rect } from "./visibleArea";

/** Canvas units kept between a new window and its neighbours and the area's edge. */
export const SPOT_GAP = 24;

interface Sized {
  width: number;
  height: number;
}

/**
 * The first place (top to bottom, then left to right) inside the visible area where a window
 * of this size overlaps no other window; the centre of the area when there is none. Candidates
 * are the area's corner and the spots right of and below each window, which is where a free
 * place starts when there is one.
 */
export function freeSpot(size: Sized, windows: readonly Rect[], view: View, area: Area): Point {
  const visible = areaInCanvas(area, view);
  const left = visible.x + SPOT_GAP;
  const top = visible.y + SPOT_GAP;
  const right = visible.x + visible.width - SPOT_GAP;
  const bottom = visible.y + visible.height - SPOT_GAP;
  const xs = [left, ...windows.map((w) => w.x + w.width + SPOT_GAP)].filter((x) => x >= left);
  const ys = [top, ...windows.map((w) => w.y + w.height + SPOT_GAP)].filter((y) => y >= top);
  const padded = windows.map((w) => ({
    x: w.x - SPOT_GAP,
    y: w.y - SPOT_GAP,
    width: w.width + 2 * SPOT_GAP,
    height: w.height + 2 * SPOT_GAP,
  }));
  for (const y of [...new Set(ys)].sort((a, b) => a - b)) {
    if (y + size.height > bottom) break;
    for (const x of [...new Set(xs)].sort((a, b) => a - b)) {
      if (x + size.width > right) break;
      const spot = { x, y, ...size };
      // Touching the padding is fine: the gap is already inside it.
      if (!padded.some((p) => overlaps(spot, shrink(p)))) return { x, y };
    }
  }
  return { x: visible.x + (visible.width - size.width) / 2, y: visible.y + (visible.height - size.height) / 2 };
}

/** The padded box less a hair, so a spot exactly one gap away counts as free. */
function shrink(r: Rect): Rect {
  return { x: r.x + 0.5, y: r.y + 0.5, width: r.width - 1, height: r.height - 1 };
}
