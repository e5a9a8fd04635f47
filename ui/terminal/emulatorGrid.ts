// The grid of character cells an emulator fits in a box, worked out the way its fit add-on
// does, but from a box read beforehand: emulators that open together then need no layout
// each to learn their size, and are made at that size rather than resized to it.
import type { Terminal } from "@xterm/xterm";

export interface Size {
  width: number;
  height: number;
}

export interface Grid {
  cols: number;
  rows: number;
}

// The fit add-on's own floor, and the width it leaves for the scrollbar.
const MINIMUM_COLS = 2;
const MINIMUM_ROWS = 1;
const SCROLLBAR_WIDTH = 14;

/** The grid that fits `box` with cells of `cell`; null when either has no size (not laid out, or not measured). */
export function gridIn(box: Size, cell: Size, scrollback: number): Grid | null {
  if (!(cell.width > 0 && cell.height > 0 && box.width > 0 && box.height > 0)) return null;
  const width = box.width - (scrollback === 0 ? 0 : SCROLLBAR_WIDTH);
  return {
    cols: Math.max(MINIMUM_COLS, Math.floor(width / cell.width)),
    rows: Math.max(MINIMUM_ROWS, Math.floor(box.height / cell.height)),
  };
}

/** The size of an opened emulator's character cell, as it lays out its rows (zero until measured). */
export function cellOf(term: Terminal): Size {
  // The fit add-on reads the same private field: the emulator offers no public one.
  const core = (term as unknown as { _core?: { _renderService?: { dimensions?: { css?: { cell?: Size } } } } })._core;
  return core?._renderService?.dimensions?.css?.cell ?? { width: 0, height: 0 };
}

/** The box inside `element`'s padding, where its emulator goes. */
export function contentBox(element: HTMLElement): Size {
  const style = getComputedStyle(element);
  const px = (value: string) => parseFloat(value) || 0;
  return {
    width: element.clientWidth - px(style.paddingLeft) - px(style.paddingRight),
    height: element.clientHeight - px(style.paddingTop) - px(style.paddingBottom),
  };
}
