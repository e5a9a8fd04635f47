import { clampScale } from "./view";
import type { View } from "../workspace/types";
import type { Area, Rect } from "./visibleArea";

/** Screen pixels kept free around the windows after a fit: the tidy gap, so tidied rows fit at 100 %. */
export const FIT_MARGIN = 24;

/** The smallest box holding every rect; null for none. */
export function boundsOf(rects: readonly Rect[]): Rect | null {
  if (rects.length === 0) return null;
  const left = Math.min(...rects.map((r) => r.x));
  const top = Math.min(...rects.map((r) => r.y));
  const right = Math.max(...rects.map((r) => r.x + r.width));
  const bottom = Math.max(...rects.map((r) => r.y + r.height));
  return { x: left, y: top, width: right - left, height: bottom - top };
}

/** The zoom at which a box of this size just fits the area with the margin, unbounded. */
export function fittingScale(size: { width: number; height: number }, area: Area): number {
  const room = (length: number) => Math.max(1, length - 2 * FIT_MARGIN);
  return Math.min(room(area.width) / Math.max(1, size.width), room(area.height) / Math.max(1, size.height));
}

/**
 * The view that shows every window inside the area with a margin, centred, never zoomed in
 * past 100 % and within the zoom range; null when there are no windows.
 */
export function fitView(windows: readonly Rect[], area: Area): View | null {
  const bounds = boundsOf(windows);
  if (!bounds) return null;
  const scale = clampScale(Math.min(1, fittingScale(bounds, area)));
  return {
    scale,
    x: area.left + area.width / 2 - (bounds.x + bounds.width / 2) * scale,
    y: area.top + area.height / 2 - (bounds.y + bounds.height / 2) * scale,
  };
}
