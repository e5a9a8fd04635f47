// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import ZoomControl from "./ZoomControl";

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

describe("zoom control", () => {
  it("a click on the readout returns to 100 %", () => {
    const onChange = vi.fn();
    act(() => root.render(<ZoomControl view={{ x: 5, y: 6, scale: 1.61 }} onChange={onChange} onFit={vi.fn()} />));
    const readout = container.querySelector<HTMLElement>(".zoom-readout")!;
    expect(readout.textContent).toBe("161%");
    act(() => readout.click());
    expect(onChange).toHaveBeenCalledWith({ x: 5, y: 6, scale: 1 });
  });
});
