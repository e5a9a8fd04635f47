import { beforeEach, describe, expect, it } from "vitest";
import type { Terminal } from "@xterm/xterm";
import { forgetSharedWidths, shareMeasuredWidths } from "./sharedWidths";

/** A stand-in for an emulator whose renderer measures characters as `widths` says, counting each measure. */
function fakeTerminal(font: string, widths: Record<string, number>) {
  const measured: string[] = [];
  const cache = {
    _font: font,
    _fontSize: 13,
    _weight: "normal",
    _weightBold: "bold",
    _measure(c: string, variant: number) {
      measured.push(`${c}${variant}`);
      return widths[c] ?? 8;
    },
  };
  const term = { _core: { _renderService: { _renderer: { value: { _widthCache: cache } } } } } as unknown as Terminal;
  return { term, measure: (c: string, variant = 0) => cache._measure(c, variant), measured };
}

beforeEach(() => forgetSharedWidths());

describe("character widths shared between terminals", () => {
  it("are measured once for every terminal with the same font", () => {
    const [first, second] = [fakeTerminal("Plex", {}), fakeTerminal("Plex", {})];
    shareMeasuredWidths(first.term);
    shareMeasuredWidths(second.term);
    expect([first.measure("a"), second.measure("a"), second.measure("a", 1)]).toEqual([8, 8, 8]);
    expect([first.measured, second.measured]).toEqual([["a0"], ["a1"]]);
  });

  it.each([
    ["in another font", {}, "Mono"],
    ["after a width of nothing (measured off the page)", { a: 0 }, "Plex"],
  ])("are measured again %s", (_name, firstWidths: Record<string, number>, laterFont) => {
    const first = fakeTerminal("Plex", firstWidths);
    const later = fakeTerminal(laterFont, {});
    shareMeasuredWidths(first.term);
    shareMeasuredWidths(later.term);
    first.measure("a");
    later.measure("a");
    expect(later.measured).toEqual(["a0"]);
  });

  it("leave an emulator without a width cache (another renderer) as it is", () => {
    expect(() => shareMeasuredWidths({ _core: {} } as unknown as Terminal)).not.toThrow();
  });
});
