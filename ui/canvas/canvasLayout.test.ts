import { describe, expect, it } from "vitest";
import { bringIntoView, REVEAL_MARGIN } from "./bringIntoView";
import { FIT_MARGIN, fitView } from "./fitView";
import { freeSpot, SPOT_GAP } from "./freeSpot";
import { TIDY_GAP, tidyLayout } from "./tidyLayout";
import type { View } from "../workspace/types";
import { overlaps, screenRect, visibleArea, type Area, type Rect } from "./visibleArea";

// A 1400 × 900 window: the sidebar (280 px) open or closed, the top bar 44 px.
const SIDEBAR_OPEN: Area = { left: 280, top: 44, width: 1120, height: 856 };
const SIDEBAR_CLOSED: Area = { left: 0, top: 44, width: 1400, height: 856 };
const HOME: View = { x: 80, y: 80, scale: 1 };

const win = (x: number, y: number, width = 520, height = 320): Rect => ({ x, y, width, height });

/** Whether the rect lies on screen inside the area, at least `margin` px from its edges. */
function inside(rect: Rect, view: View, area: Area, margin = 0): boolean {
  const box = screenRect(rect, view);
  const eps = 1e-6;
  return (
    box.x >= area.left + margin - eps &&
    box.y >= area.top + margin - eps &&
    box.x + box.width <= area.left + area.width - margin + eps &&
    box.y + box.height <= area.top + area.height - margin + eps
  );
}

describe("visible area", () => {
  const canvas = { left: 0, top: 0, right: 1400, bottom: 900, width: 1400, height: 900 };
  it.each([
    ["sidebar open", { left: 0, top: 0, right: 280, bottom: 900, width: 280, height: 900 }, SIDEBAR_OPEN],
    ["sidebar collapsed", null, SIDEBAR_CLOSED],
  ])("%s", (_name, sidebar, expected) => {
    const topbar = { left: 0, top: 0, right: 1400, bottom: 44, width: 1400, height: 44 };
    expect(visibleArea(canvas, topbar, sidebar)).toEqual(expected);
  });
});

describe("fit", () => {
  it("does nothing without windows", () => {
    expect(fitView([], SIDEBAR_OPEN)).toBeNull();
  });

  it.each([
    ["one small window, sidebar open", [win(-900, 3000)], SIDEBAR_OPEN, 1],
    ["one small window, sidebar closed", [win(5000, -200)], SIDEBAR_CLOSED, 1],
    ["windows far apart", [win(0, 0), win(3000, 1500)], SIDEBAR_OPEN, (1120 - 2 * FIT_MARGIN) / 3520],
    ["two side by side just fitting", [win(0, 0), win(600, 0)], SIDEBAR_CLOSED, 1],
    ["wider than the area when the sidebar is open", [win(0, 0), win(700, 0)], SIDEBAR_OPEN, (1120 - 2 * FIT_MARGIN) / 1220],
    ["so far apart the zoom floor holds", [win(0, 0), win(20000, 0)], SIDEBAR_OPEN, 0.25],
  ])("%s", (_name, windows, area, scale) => {
    const view = fitView(windows, area)!;
    expect(view.scale).toBeCloseTo(scale, 9);
    expect(view.scale).toBeLessThanOrEqual(1);
    expect(view.scale).toBeGreaterThanOrEqual(0.25);
    if (scale > 0.25) for (const w of windows) expect(inside(w, view, area, FIT_MARGIN)).toBe(true);
  });

  it("centres the windows in the area, not in the whole canvas element", () => {
    const view = fitView([win(100, 100, 200, 100)], SIDEBAR_OPEN)!;
    const box = screenRect(win(100, 100, 200, 100), view);
    expect(box.x + box.width / 2).toBeCloseTo(280 + 1120 / 2);
    expect(box.y + box.height / 2).toBeCloseTo(44 + 856 / 2);
  });
});

describe("tidy", () => {
  const mixed = [win(400, 90), win(-50, 700, 300, 500), win(800, 20), win(0, 0, 500, 200)];
  const terminals = (count: number) => Array.from({ length: count }, (_, i) => win(500 + 7 * i, 232 + 3 * i));
  /** Distinct left edges: the grid's column count. */
  const columnsOf = (spots: { x: number }[]) => new Set(spots.map((s) => s.x)).size;

  it("does nothing without windows", () => {
    expect(tidyLayout([], SIDEBAR_OPEN)).toEqual([]);
  });

  it.each([
    ["one window", 1, SIDEBAR_OPEN, 1],
    ["three new terminals beside the open sidebar", 3, SIDEBAR_OPEN, 2],
    ["eighteen terminals", 18, SIDEBAR_OPEN, 4],
    ["twenty-six terminals", 26, SIDEBAR_OPEN, 5],
    ["twenty-six terminals with the sidebar closed", 26, SIDEBAR_CLOSED, 6],
    ["eight terminals in a tall area", 8, { left: 0, top: 0, width: 600, height: 1800 }, 1],
    ["eight terminals in a wide, low area", 8, { left: 0, top: 0, width: 4400, height: 400 }, 8],
  ])("%s: a grid shaped to the area, shown as large as the area allows", (_n, count, area, columns) => {
    const windows = terminals(count);
    const spots = tidyLayout(windows, area);
    expect(columnsOf(spots)).toBe(columns);
    const view = fitView(spots.map((p) => ({ ...p, width: 520, height: 320 })), area)!;
    if (view.scale > 0.25) for (const p of spots) expect(inside({ ...p, width: 520, height: 320 }, view, area)).toBe(true);
  });

  it("reads in creation order from the windows' top-left corner, gaps kept, nothing overlapping", () => {
    const spots = tidyLayout(mixed, SIDEBAR_OPEN);
    const rects = spots.map((p, i) => ({ ...p, width: mixed[i].width, height: mixed[i].height }));
    expect(spots[0]).toEqual({ x: -50, y: 0 });
    for (let i = 0; i < rects.length; i++)
      for (let j = i + 1; j < rects.length; j++) {
        expect(overlaps(rects[i], rects[j])).toBe(false);
        const [a, b] = [rects[i], rects[j]];
        expect(b.y > a.y || (b.y === a.y && b.x > a.x)).toBe(true);
      }
  });

  it("makes each column as wide as its widest window and each row as tall as its tallest", () => {
    // Two columns: 520 and 520 wide (the 300 and 500 wide windows share them), rows 500 and 320 tall.
    const spots = tidyLayout(mixed, SIDEBAR_OPEN);
    expect(spots).toEqual([
      { x: -50, y: 0 },
      { x: -50 + 520 + TIDY_GAP, y: 0 },
      { x: -50, y: 500 + TIDY_GAP },
      { x: -50 + 520 + TIDY_GAP, y: 500 + TIDY_GAP },
    ]);
  });

  it("gives a tidied canvas the same places again", () => {
    for (const windows of [mixed, terminals(26), terminals(5)]) {
      const spots = tidyLayout(windows, SIDEBAR_OPEN);
      const tidied = spots.map((p, i) => ({ ...windows[i], ...p }));
      expect(tidyLayout(tidied, SIDEBAR_OPEN)).toEqual(spots);
    }
  });
});

describe("bring into view", () => {
  const area = SIDEBAR_OPEN;
  it("leaves a window that is already wholly visible alone", () => {
    const view = { x: 300, y: 100, scale: 0.8 };
    expect(bringIntoView(win(0, 0), view, area)).toBe(view);
  });

  it.each([
    ["under the sidebar", win(-200, 100), { dx: 280 + REVEAL_MARGIN - (80 - 200), dy: 0 }],
    ["off the right edge", win(1000, 100), { dx: 1400 - REVEAL_MARGIN - (80 + 1520), dy: 0 }],
    ["under the top bar", win(400, -100), { dx: 0, dy: 44 + REVEAL_MARGIN - (80 - 100) }],
    ["off the bottom edge", win(400, 900), { dx: 0, dy: 900 - REVEAL_MARGIN - (80 + 1220) }],
    ["far off two edges", win(9000, -9000), { dx: 1400 - REVEAL_MARGIN - (80 + 9520), dy: 44 + REVEAL_MARGIN - (80 - 9000) }],
    ["taller than the area: its top shows", win(400, 2000, 520, 2000), { dx: 0, dy: 44 + REVEAL_MARGIN - 2080 }],
  ])("%s: pans just enough, zoom unchanged", (_name, rect, { dx, dy }) => {
    const moved = bringIntoView(rect, HOME, area);
    expect(moved).toEqual({ x: HOME.x + dx, y: HOME.y + dy, scale: 1 });
    if (rect.height < area.height) expect(inside(rect, moved, area)).toBe(true);
  });

  it("works in screen pixels when zoomed", () => {
    const view = { x: 0, y: 0, scale: 0.5 };
    const moved = bringIntoView(win(2800, 200), view, area);
    expect(moved.scale).toBe(0.5);
    expect(screenRect(win(2800, 200), moved).x + 260).toBeCloseTo(1400 - REVEAL_MARGIN);
  });
});

describe("free spot", () => {
  const size = { width: 520, height: 320 };
  const corner = { x: 280 - 80 + SPOT_GAP, y: 44 - 80 + SPOT_GAP }; // the area's corner in canvas units under HOME

  it.each([
    ["an empty canvas: the area's corner", [], corner],
    ["windows elsewhere on the canvas", [win(-2000, 0), win(5000, 5000)], corner],
    ["the corner taken: right of that window", [win(corner.x, corner.y)], { x: corner.x + 520 + SPOT_GAP, y: corner.y }],
    [
      "the first row full: below",
      [win(corner.x, corner.y), win(corner.x + 544, corner.y)],
      { x: corner.x, y: corner.y + 320 + SPOT_GAP },
    ],
    ["a window hidden under the sidebar does not count", [win(-700, corner.y)], corner],
  ])("%s", (_name, windows, expected) => {
    const spot = freeSpot(size, windows, HOME, SIDEBAR_OPEN);
    expect(spot).toEqual(expected);
    const placed = { ...spot, ...size };
    expect(inside(placed, HOME, SIDEBAR_OPEN)).toBe(true);
    for (const w of windows) expect(overlaps(placed, w)).toBe(false);
  });

  // The area in canvas units under HOME: x 200 … 1320, y −36 … 820.
  it.each([
    ["one window over the whole area: beside it, nearest the centre", [win(0, -100, 2000, 2000)]],
    ["a 3 × 3 grid filling the area", [0, 1, 2].flatMap((r) => [0, 1, 2].map((c) => win(200 + 544 * c, -36 + 344 * r)))],
    ["windows stacked on one place", Array.from({ length: 6 }, () => win(500, 232))],
  ])("with no free spot in the area, a free one outside it: %s", (_name, windows) => {
    const spot = freeSpot(size, windows, HOME, SIDEBAR_OPEN);
    const placed = { ...spot, ...size };
    const apart = { x: spot.x - SPOT_GAP + 1, y: spot.y - SPOT_GAP + 1, width: 520 + 2 * SPOT_GAP - 2, height: 320 + 2 * SPOT_GAP - 2 };
    for (const w of windows) expect(overlaps(apart, w)).toBe(false);
    expect(Number.isFinite(placed.x) && Number.isFinite(placed.y)).toBe(true);
  });

  it("picks the outside spot nearest the area's centre", () => {
    // Filled but for room left of the area: the spot left of the big window, not far right.
    const spot = freeSpot(size, [win(200, -2000, 1200, 4000)], HOME, SIDEBAR_OPEN);
    expect(spot.x).toBe(200 - 520 - SPOT_GAP);
  });

  it("one after another, 15 windows in a full area never touch", () => {
    const windows: Rect[] = [win(0, -100, 2000, 2000)];
    for (let i = 0; i < 15; i++) windows.push({ ...freeSpot(size, windows, HOME, SIDEBAR_OPEN), ...size });
    for (let i = 0; i < windows.length; i++)
      for (let j = i + 1; j < windows.length; j++) expect(overlaps(windows[i], windows[j])).toBe(false);
  });

  it("counts in canvas units when zoomed out", () => {
    const view = { x: 0, y: 0, scale: 0.5 };
    const spot = freeSpot(size, [win(560 + SPOT_GAP, 88 + SPOT_GAP)], view, SIDEBAR_OPEN);
    expect(spot).toEqual({ x: 560 + SPOT_GAP + 520 + SPOT_GAP, y: 88 + SPOT_GAP });
  });
});
