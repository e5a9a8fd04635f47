import type { View } from "../workspace/types";
import { screenRect, type Area, type Rect } from "./visibleArea";

/** Screen pixels kept between a revealed window and the area's edge. */
export const REVEAL_MARGIN = 16;

/** The shift along one axis that brings [start, start + size) inside [low, high); 0 when it is inside. */
function shiftInto(start: number, size: number, low: number, high: number): number {
  if (start >= low && start + size <= high) return 0;
  // A window larger than the area shows its start (its title bar, its left edge).
  if (start < low || size > high - low) return low + REVEAL_MARGIN - start;
  return high - REVEAL_MARGIN - (start + size);
}

/** The view panned (zoom kept) just enough for the window to lie wholly in the area. */
export function bringIntoView(win: Rect, view: View, area: Area): View {
  const box = screenRect(win, view);
  const dx = shiftInto(box.x, box.width, area.left, area.left + area.width);
  const dy = shiftInto(box.y, box.height, area.top, area.top + area.height);
  if (dx === 0 && dy === 0) return view;
  return { ...view, x: view.x + dx, y: view.y + dy };
}
