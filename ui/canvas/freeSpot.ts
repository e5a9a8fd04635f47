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
 * of this size keeps a gap to every other window. When the area has none, the free place
 * nearest its centre, outside it: a window never lands on another one, and the view can be
 * moved to it. Candidates are the area's corner and the spots beside each window (right, below,
 * and for the outside search left and above), which is where a free place starts when there is one.
 */
export function freeSpot(size: Sized, windows: readonly Rect[], view: View, area: Area): Point {
  const visible = areaInCanvas(area, view);
  const left = visible.x + SPOT_GAP;
  const top = visible.y + SPOT_GAP;
  const right = visible.x + visible.width - SPOT_GAP;
  const bottom = visible.y + visible.height - SPOT_GAP;
  const padded = windows.map((w) =>
    shrink({ x: w.x - SPOT_GAP, y: w.y - SPOT_GAP, width: w.width + 2 * SPOT_GAP, height: w.height + 2 * SPOT_GAP }),
  );
  const free = (x: number, y: number) => !padded.some((p) => overlaps({ x, y, ...size }, p));
  const after = (starts: number[], from: number) => sorted(starts.filter((v) => v >= from));

  const xs = [left, ...windows.map((w) => w.x + w.width + SPOT_GAP)];
  const ys = [top, ...windows.map((w) => w.y + w.height + SPOT_GAP)];
  for (const y of after(ys, top)) {
    if (y + size.height > bottom) break;
    for (const x of after(xs, left)) {
      if (x + size.width > right) break;
      if (free(x, y)) return { x, y };
    }
  }

  const centreX = visible.x + visible.width / 2 - size.width / 2;
  const centreY = visible.y + visible.height / 2 - size.height / 2;
  const allXs = sorted([...xs, ...windows.map((w) => w.x - size.width - SPOT_GAP)]);
  const allYs = sorted([...ys, ...windows.map((w) => w.y - size.height - SPOT_GAP)]);
  // Right of every window, at the area's top, is always free.
  let best: Point = { x: Math.max(...xs), y: top };
  let bestDistance = Math.hypot(best.x - centreX, best.y - centreY);
  for (const y of allYs) {
    for (const x of allXs) {
      const distance = Math.hypot(x - centreX, y - centreY);
      if (distance < bestDistance && free(x, y)) {
        best = { x, y };
        bestDistance = distance;
      }
    }
  }
  return best;
}

function sorted(values: number[]): number[] {
  return [...new Set(values)].sort((a, b) => a - b);
}

/** The padded box less a hair, so a spot exactly one gap away counts as free. */
function shrink(r: Rect): Rect {
  return { x: r.x + 0.5, y: r.y + 0.5, width: r.width - 1, height: r.height - 1 };
}
