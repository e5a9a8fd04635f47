import { describe, expect, it } from "vitest";
import { draggedPosition, FILE_MIN_SIZE, resizedBox, TERMINAL_MIN_SIZE, type GestureOrigin } from "./windowGeometry";

// Window at (100, 50), 400 × 300; pointer went down at screen (500, 500).
const origin: GestureOrigin = { mx: 500, my: 500, x: 100, y: 50, w: 400, h: 300 };

describe("draggedPosition", () => {
  it.each([
    { scale: 1, px: 600, py: 450, expected: { x: 200, y: 0 } },
    { scale: 0.5, px: 600, py: 500, expected: { x: 300, y: 50 } },
    { scale: 2, px: 400, py: 510, expected: { x: 50, y: 55 } },
    { scale: 0.3, px: 501, py: 500, expected: { x: 100 + 1 / 0.3, y: 50 } },
  ])("moves by the pointer delta divided by scale $scale", ({ scale, px, py, expected }) => {
    const position = draggedPosition(origin, px, py, scale);
    expect(position.x).toBeCloseTo(expected.x, 10);
    expect(position.y).toBeCloseTo(expected.y, 10);
  });
});

describe("resizedBox", () => {
  it.each([
    { name: "right handle grows", edge: "right", px: 600, py: 600, scale: 1, box: { width: 500, height: 400 } },
    { name: "right handle at scale 0.5 doubles the delta", edge: "right", px: 550, py: 550, scale: 0.5, box: { width: 500, height: 400 } },
    { name: "right handle clamps to 280 × 160", edge: "right", px: 0, py: 0, scale: 1, box: { width: 280, height: 160 } },
    {
      name: "left handle dragged left grows and moves the left edge",
      edge: "left", px: 400, py: 500, scale: 1,
      box: { width: 500, height: 300, moveTo: { x: 0, y: 50 } },
    },
    {
      name: "left handle dragged right shrinks, keeping the right edge",
      edge: "left", px: 550, py: 500, scale: 1,
      box: { width: 350, height: 300, moveTo: { x: 150, y: 50 } },
    },
    {
      name: "left handle past the minimum stops the left edge at 280 from the right edge",
      edge: "left", px: 900, py: 100, scale: 1,
      box: { width: 280, height: 160, moveTo: { x: 220, y: 50 } },
    },
    {
      name: "left handle at scale 2 halves the delta",
      edge: "left", px: 300, py: 500, scale: 2,
      box: { width: 500, height: 300, moveTo: { x: 0, y: 50 } },
    },
  ] as const)("$name", ({ edge, px, py, scale, box }) => {
    const result = resizedBox(origin, edge, px, py, scale, TERMINAL_MIN_SIZE);
    expect(result).toEqual(box);
    if (result.moveTo) expect(result.moveTo.x + result.width).toBe(origin.x + origin.w);
  });
});

describe("resizedBox with the file window minimum", () => {
  it.each([
    { edge: "right", px: 0, py: 0, box: { width: 320, height: 200 } },
    { edge: "left", px: 900, py: 100, box: { width: 320, height: 200, moveTo: { x: 180, y: 50 } } },
    { edge: "right", px: 430, py: 420, box: { width: 330, height: 220 } },
  ] as const)("$edge handle to ($px, $py) gives $box.width × $box.height", ({ edge, px, py, box }) => {
    expect(resizedBox(origin, edge, px, py, 1, FILE_MIN_SIZE)).toEqual(box);
  });
});
