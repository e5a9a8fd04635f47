// Pointer gestures on a canvas window, in canvas units: pointer movement is in screen
// pixels and is divided by the canvas zoom.

export interface MinimumSize {
  width: number;
  height: number;
}

export const TERMINAL_MIN_SIZE: MinimumSize = { width: 280, height: 160 };
export const FILE_MIN_SIZE: MinimumSize = { width: 320, height: 200 };

export type ResizeEdge = "right" | "left";

/** Pointer position and window box when the gesture started. */
export interface GestureOrigin {
  mx: number;
  my: number;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The window's new top-left corner while dragging; no rounding, snapping or bounds. */
export function draggedPosition(origin: GestureOrigin, px: number, py: number, scale: number) {
  return { x: origin.x + (px - origin.mx) / scale, y: origin.y + (py - origin.my) / scale };
}

export interface ResizedBox {
  width: number;
  height: number;
  /** Set for the left handle: the new top-left corner that keeps the right edge fixed. */
  moveTo?: { x: number; y: number };
}

/** The window's new size from a bottom corner handle, never below the given minimum. */
export function resizedBox(
  origin: GestureOrigin,
  edge: ResizeEdge,
  px: number,
  py: number,
  scale: number,
  minimum: MinimumSize,
): ResizedBox {
  const dx = (px - origin.mx) / scale;
  const dy = (py - origin.my) / scale;
  const width = Math.max(minimum.width, edge === "right" ? origin.w + dx : origin.w - dx);
  const height = Math.max(minimum.height, origin.h + dy);
  if (edge === "right") return { width, height };
  return { width, height, moveTo: { x: origin.x + (origin.w - width), y: origin.y } };
}
