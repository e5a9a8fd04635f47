// The emulator's DOM renderer measures how wide each character draws, with a layout of the page
// per character, and keeps what it measured for itself: thirty terminals showing their prompts
// for the first time laid the page out for every character of every prompt. The widths depend
// only on the font, which every terminal shares, so they are kept once for the page.
import type { Terminal } from "@xterm/xterm";

/** The private part of the renderer's width cache that measures one character. */
interface WidthCache {
  _font: string;
  _fontSize: number;
  _weight: unknown;
  _weightBold: unknown;
  _measure(c: string, variant: number): number;
}

const widths = new Map<string, number>();
// A font that finishes loading draws at other widths than its fallback did.
if (typeof document !== "undefined") document.fonts?.addEventListener?.("loadingdone", () => widths.clear());

function widthCacheOf(term: Terminal): WidthCache | null {
  type Internals = { _core?: { _renderService?: { _renderer?: { value?: { _widthCache?: WidthCache } } } } };
  const cache = (term as unknown as Internals)._core?._renderService?._renderer?.value?._widthCache;
  return cache && typeof cache._measure === "function" ? cache : null;
}

/** Has the opened emulator `term` take character widths that any terminal measured, and give those it measures. */
export function shareMeasuredWidths(term: Terminal): void {
  const cache = widthCacheOf(term);
  if (!cache) return;
  const measure = cache._measure.bind(cache);
  cache._measure = (c, variant) => {
    const key = `${cache._font}\n${cache._fontSize}\n${String(cache._weight)}\n${String(cache._weightBold)}\n${variant}\n${c}`;
    const known = widths.get(key);
    if (known !== undefined) return known;
    const width = measure(c, variant);
    // Nothing is kept from an emulator off the page, where characters have no width.
    if (width > 0) widths.set(key, width);
    return width;
  };
}

/** Test-only: forgets every width. */
export function forgetSharedWidths(): void {
  widths.clear();
}
