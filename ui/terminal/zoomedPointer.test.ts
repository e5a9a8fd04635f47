// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { correctZoomedPointer, unzoomedPoint } from "./zoomedPointer";

describe("unzoomedPoint", () => {
  const layout = { width: 400, height: 200 };
  it.each([
    { name: "100 % keeps the point", drawn: { left: 50, top: 30, width: 400, height: 200 }, at: [150, 80], want: { x: 150, y: 80 } },
    { name: "161 % shrinks the offset from the corner", drawn: { left: 50, top: 30, width: 644, height: 322 }, at: [211, 110.5], want: { x: 150, y: 80 } },
    { name: "61 % stretches it", drawn: { left: 10, top: 20, width: 244, height: 122 }, at: [71, 50.5], want: { x: 110, y: 70 } },
    { name: "25 %", drawn: { left: 0, top: 0, width: 100, height: 50 }, at: [25, 10], want: { x: 100, y: 40 } },
    { name: "250 %", drawn: { left: -300, top: 0, width: 1000, height: 500 }, at: [200, 250], want: { x: -100, y: 100 } },
    { name: "a point left of and above the box stays outside it", drawn: { left: 100, top: 100, width: 800, height: 400 }, at: [80, 90], want: { x: 90, y: 95 } },
    { name: "a box not drawn keeps the point", drawn: { left: 0, top: 0, width: 0, height: 0 }, at: [12, 34], want: { x: 12, y: 34 } },
  ])("$name", ({ drawn, at, want }) => {
    const got = unzoomedPoint(at[0], at[1], drawn, layout);
    expect(got.x).toBeCloseTo(want.x, 6);
    expect(got.y).toBeCloseTo(want.y, 6);
  });

  it("keeps the point for an element with no layout size", () => {
    expect(unzoomedPoint(5, 6, { left: 0, top: 0, width: 10, height: 10 }, { width: 0, height: 0 })).toEqual({ x: 5, y: 6 });
  });
});

const cleanups: (() => void)[] = [];

/** A host holding a screen drawn at `scale` from (100, 50), 400 × 200 before the zoom. */
function fixture(scale: number) {
  const host = document.createElement("div");
  const screen = document.createElement("div");
  const outside = document.createElement("div");
  host.append(screen);
  document.body.append(host, outside);
  screen.getBoundingClientRect = () => ({ left: 100, top: 50, width: 400 * scale, height: 200 * scale }) as DOMRect;
  Object.defineProperty(screen, "offsetWidth", { value: 400 });
  Object.defineProperty(screen, "offsetHeight", { value: 200 });
  const seen: string[] = [];
  const record = (event: Event) => {
    const e = event as MouseEvent;
    seen.push(`${e.type} ${e.clientX},${e.clientY}`);
  };
  for (const type of ["mousedown", "mousemove", "mouseup", "wheel", "click"]) {
    screen.addEventListener(type, record);
    document.addEventListener(type, record);
  }
  const stop = correctZoomedPointer(host, () => screen);
  cleanups.push(stop, () => {
    for (const type of ["mousedown", "mousemove", "mouseup", "wheel", "click"]) document.removeEventListener(type, record);
  });
  const fire = (target: Element, type: string, clientX: number, clientY: number) => {
    seen.length = 0;
    const init = { bubbles: true, cancelable: true, clientX, clientY };
    target.dispatchEvent(type === "wheel" ? new WheelEvent(type, init) : new MouseEvent(type, init));
    return [...seen];
  };
  return { host, screen, outside, fire, stop };
}

afterEach(() => {
  cleanups.splice(0).forEach((cleanup) => cleanup());
  document.body.replaceChildren();
});

describe("correctZoomedPointer", () => {
  it("gives events inside the emulator the position they would have at 100 %, once for every listener", () => {
    const { screen, fire } = fixture(2);
    expect(fire(screen, "mousedown", 300, 150)).toEqual(["mousedown 200,100", "mousedown 200,100"]);
    expect(fire(screen, "wheel", 140, 90)).toEqual(["wheel 120,70", "wheel 120,70"]);
    expect(fire(screen, "click", 100, 50)).toEqual(["click 100,50", "click 100,50"]);
  });

  it("follows a press out of the emulator until its release, then leaves the page's events alone", () => {
    const { screen, outside, fire } = fixture(0.5);
    fire(screen, "mousedown", 150, 60);
    expect(fire(outside, "mousemove", 400, 100)).toEqual(["mousemove 700,150"]);
    expect(fire(outside, "mouseup", 400, 100)).toEqual(["mouseup 700,150"]);
    expect(fire(outside, "mousemove", 400, 100)).toEqual(["mousemove 400,100"]);
  });

  it("leaves events outside the emulator alone when no press started in it", () => {
    const { outside, fire } = fixture(2);
    expect(fire(outside, "mousemove", 300, 150)).toEqual(["mousemove 300,150"]);
    expect(fire(outside, "mousedown", 300, 150)).toEqual(["mousedown 300,150"]);
  });

  it("stops correcting once stopped", () => {
    const { screen, fire, stop } = fixture(2);
    stop();
    expect(fire(screen, "mousedown", 300, 150)).toEqual(["mousedown 300,150", "mousedown 300,150"]);
  });

  it("changes nothing at 100 %", () => {
    const { screen, fire } = fixture(1);
    expect(fire(screen, "mousemove", 321, 123)).toEqual(["mousemove 321,123", "mousemove 321,123"]);
  });
});
