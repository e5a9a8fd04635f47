import { describe, expect, it } from "vitest";
import type { View } from "../workspace/types";
import { canvasCentre, panByWheel, resetZoom, stepZoom, toCanvasPoint, transformOf, wheelIntent, zoomAboutPoint, zoomReadout } from "./view";

function clicks(view: View, direction: 1 | -1, count: number): View[] {
  const seen: View[] = [];
  for (let i = 0; i < count; i++) seen.push((view = stepZoom(view, direction)));
  return seen;
}

describe("zoom buttons", () => {
  it("eight clicks on – from 1 reach 0.25 and stay there", () => {
    const steps = clicks({ x: 30, y: 40, scale: 1 }, -1, 10);
    expect(steps.map((v) => zoomReadout(v.scale))).toEqual([
      "90%", "80%", "70%", "60%", "50%", "40%", "30%", "25%", "25%", "25%",
    ]);
    expect(steps[7].scale).toBe(0.25);
    expect(steps.every((v) => v.x === 30 && v.y === 40)).toBe(true);
  });

  it("23 clicks on + from 0.25 stop at 100 % on the way and reach 2.5", () => {
    const steps = clicks({ x: 0, y: 0, scale: 0.25 }, 1, 24);
    expect(steps.slice(0, 10).map((v) => zoomReadout(v.scale))).toEqual([
      "35%", "45%", "55%", "65%", "75%", "85%", "95%", "100%", "110%", "120%",
    ]);
    expect(steps[7].scale).toBe(1);
    expect(steps[22].scale).toBe(2.5);
    expect(steps[23].scale).toBe(2.5);
  });

  it.each([
    [0.95, 1, 1],
    [1.05, -1, 1],
    [1.55, -1, 1.45],
    [0.9, 1, 1],
    [1, 1, 1.1],
    [1, -1, 0.9],
  ] as const)("from %f a step of %d gives %f", (from, direction, to) => {
    expect(stepZoom({ x: 7, y: 8, scale: from }, direction)).toEqual({ x: 7, y: 8, scale: expect.closeTo(to, 9) });
  });

  it.each([0.25, 0.61, 1.61, 2.5])("the readout's reset from %f gives exactly 1 and keeps the pan", (scale) => {
    expect(resetZoom({ x: -30, y: 12, scale })).toEqual({ x: -30, y: 12, scale: 1 });
  });

  it("one + from 2.45 gives 2.5", () => {
    expect(stepZoom({ x: 0, y: 0, scale: 2.45 }, 1).scale).toBe(2.5);
  });
});

describe("wheel", () => {
  it.each([
    [100, 0.8187],
    [-100, 1.2214],
  ])("Ctrl-wheel deltaY %d multiplies the scale by about %f", (deltaY, factor) => {
    expect(zoomAboutPoint({ x: 0, y: 0, scale: 1 }, 0, 0, deltaY).scale).toBeCloseTo(factor, 4);
  });

  it("keeps the canvas point under the pointer in place", () => {
    const before: View = { x: 80, y: -40, scale: 1.3 };
    const box = { left: 0, top: 0 };
    const pointer = { x: 412, y: 275 };
    const after = zoomAboutPoint(before, pointer.x, pointer.y, -240);
    expect(after.scale).not.toBe(before.scale);
    const under = (v: View) => toCanvasPoint(v, box, pointer.x, pointer.y);
    expect(under(after).x).toBeCloseTo(under(before).x, 9);
    expect(under(after).y).toBeCloseTo(under(before).y, 9);
  });

  it.each([
    [{ x: 5, y: 6, scale: 2.5 }, -500],
    [{ x: 5, y: 6, scale: 0.25 }, 500],
  ])("at a limit the view does not move", (view, deltaY) => {
    expect(zoomAboutPoint(view, 300, 200, deltaY)).toEqual(view);
  });

  it.each([
    [{ ctrlKey: true, metaKey: false }, true, "zoom"],
    [{ ctrlKey: true, metaKey: false }, false, "zoom"],
    [{ ctrlKey: false, metaKey: true }, true, "zoom"],
    [{ ctrlKey: false, metaKey: false }, true, "window"],
    [{ ctrlKey: false, metaKey: false }, false, "pan"],
  ])("%o over a window %s is %s", (mods, overWindow, intent) => {
    expect(wheelIntent(mods, overWindow)).toBe(intent);
  });

  it("pans by the deltas in pixels without zooming", () => {
    expect(panByWheel({ x: 10, y: 20, scale: 2 }, 3, -7)).toEqual({ x: 7, y: 27, scale: 2 });
  });
});

describe("canvas points", () => {
  it("maps a screen point through the canvas box, pan and zoom", () => {
    const view = { x: 80, y: 80, scale: 2 };
    expect(toCanvasPoint(view, { left: 10, top: 44 }, 290, 324)).toEqual({ x: 100, y: 100 });
  });

  it("is (0, 0) without a canvas element", () => {
    expect(toCanvasPoint({ x: 80, y: 80, scale: 1 }, null, 500, 500)).toEqual({ x: 0, y: 0 });
    expect(canvasCentre({ x: 80, y: 80, scale: 1 }, null)).toBeNull();
  });

  it("takes the centre of the canvas box", () => {
    const box = { left: 0, top: 0, width: 1000, height: 600 };
    expect(canvasCentre({ x: 100, y: 100, scale: 0.5 }, box)).toEqual({ x: 800, y: 400 });
  });

  it("writes the layer transform", () => {
    expect(transformOf({ x: -3, y: 4.5, scale: 0.75 })).toBe("translate(-3px, 4.5px) scale(0.75)");
  });
});
