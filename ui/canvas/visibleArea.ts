// The part of the canvas element the user can see: right of the open sidebar, below the top
// bar. Measured in screen pixels from the canvas element's top-left corner.
import type { View } from "../workspace/types";

export interface Area {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** A window's box in canvas units. */
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where a canvas-unit box appears on screen under the view, in the area's coordinates. */
export function screenRect(rect: Rect, view: View): Rect {
  return {
    x: view.x + rect.x * view.scale,
    y: view.y + rect.y * view.scale,
    width: rect.width * view.scale,
    height: rect.height * view.scale,
  };
}

/** The visible area in canvas units under the view. */
export function areaInCanvas(area: Area, view: View): Rect {
  return {
    x: (area.left - view.x) / view.scale,
    y: (area.top - view.y) / view.scale,
    width: area.width / view.scale,
    height: area.height / view.scale,
  };
}

export function overlaps(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
  width: number;
  height: number;
}

/**
 * The visible area from the measured boxes of the canvas, the top bar and the sidebar (null
 * when it is collapsed). Never negative in size.
 */
export function visibleArea(canvas: Box, topbar: Box | null, sidebar: Box | null): Area {
  const left = sidebar ? Math.max(0, sidebar.right - canvas.left) : 0;
  const top = topbar ? Math.max(0, topbar.bottom - canvas.top) : 0;
  return { left, top, width: Math.max(0, canvas.width - left), height: Math.max(0, canvas.height - top) };
}
