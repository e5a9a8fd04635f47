// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { Terminal } from "@xterm/xterm";
import { cellOf, contentBox, gridIn } from "./emulatorGrid";

describe("the grid that fits a box", () => {
  const cell = { width: 8, height: 17 };
  it.each([
    ["leaves the scrollbar's 14 px", { width: 506, height: 272 }, cell, 1000, { cols: 61, rows: 16 }],
    ["uses the whole width without scrollback", { width: 506, height: 272 }, cell, 0, { cols: 63, rows: 16 }],
    ["keeps the emulator's smallest grid in a tiny box", { width: 20, height: 5 }, cell, 1000, { cols: 2, rows: 1 }],
    ["is none for a cell not measured", { width: 506, height: 272 }, { width: 0, height: 0 }, 1000, null],
    ["is none for a box not laid out", { width: 0, height: 0 }, cell, 1000, null],
  ])("%s", (_name, box, size, scrollback, expected) => {
    expect(gridIn(box, size, scrollback)).toEqual(expected);
  });
});

describe("the box inside an element's padding", () => {
  it("is its client size less the padding on each side", () => {
    const element = document.createElement("div");
    element.style.padding = "6px 4px 2px 3px";
    Object.defineProperty(element, "clientWidth", { value: 518 });
    Object.defineProperty(element, "clientHeight", { value: 284 });
    document.body.append(element);
    expect(contentBox(element)).toEqual({ width: 511, height: 276 });
    element.remove();
  });
});

describe("an emulator's character cell", () => {
  it("has no size before the emulator is opened", () => {
    const term = new Terminal();
    expect(cellOf(term)).toEqual({ width: 0, height: 0 });
    term.dispose();
  });
});
