import type { Point, View } from "../workspace/types";

export const MIN_SCALE = 0.25;
export const MAX_SCALE = 2.5;
export const ZOOM_STEP = 0.1;
const WHEEL_ZOOM_RATE = 0.002;

export function clampScale(scale: number): number {
  return Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
}

/** Ctrl/Meta wheel: zooms by e^(−deltaY·rate) keeping the canvas point under (px, py) in place. */
export function zoomAboutPoint(view: View, px: number, py: number, deltaY: number): View {
  const scale = clampScale(view.scale * Math.exp(-deltaY * WHEEL_ZOOM_RATE));
  const ratio = scale / view.scale;
  return { x: px - (px - view.x) * ratio, y: py - (py - view.y) * ratio, scale };
}

export type WheelIntent = "zoom" | "pan" | "window";

/**
 * What a wheel turn does: with Ctrl (or Meta) it zooms the canvas wherever the pointer is, over
 * a window too, since at low zoom windows cover most of it; a plain turn over a window is the
 * window's own (terminal scrollback, file text), elsewhere it pans.
 */
export function wheelIntent(event: { ctrlKey: boolean; metaKey: boolean }, overWindow: boolean): WheelIntent {
  if (event.ctrlKey || event.metaKey) return "zoom";
  return overWindow ? "window" : "pan";
}

/** Plain wheel: pans by the deltas, taken as pixels. */
export function panByWheel(view: View, deltaX: number, deltaY: number): View {
  return { ...view, x: view.x - deltaX, y: view.y - deltaY };
}

/**
 * Zoom buttons: a fixed step about canvas point (0, 0), so the pan offset stays as it is. A step
 * that would pass 100 % stops there: from an offset start the steps never land on it otherwise.
 */
export function stepZoom(view: View, direction: 1 | -1): View {
  const scale = clampScale(view.scale + direction * ZOOM_STEP);
  const passesOne = (view.scale - 1) * (scale - 1) < 0;
  return { ...view, scale: passesOne ? 1 : scale };
}

/** Back to 100 %, about canvas point (0, 0) like the buttons. */
export function resetZoom(view: View): View {
  return { ...view, scale: 1 };
}

export function zoomReadout(scale: number): string {
  return `${Math.round(scale * 100)}%`;
}

export function transformOf(view: View): string {
  return `translate(${view.x}px, ${view.y}px) scale(${view.scale})`;
}

interface Box {
  left: number;
  top: number;
}

/** The canvas point under a screen point; (0, 0) when there is no canvas element to measure. */
export function toCanvasPoint(view: View, canvasBox: Box | null, clientX: number, clientY: number): Point {
  if (!canvasBox) return { x: 0, y: 0 };
  return { x: (clientX - canvasBox.left - view.x) / view.scale, y: (clientY - canvasBox.top - view.y) / view.scale };
}

/** The canvas point at the middle of the canvas element, where new file windows open. */
export function canvasCentre(view: View, canvasBox: (Box & { width: number; height: number }) | null): Point | null {
  if (!canvasBox) return null;
  return toCanvasPoint(view, canvasBox, canvasBox.left + canvasBox.width / 2, canvasBox.top + canvasBox.height / 2);
}
