// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Emulator } from "./emulator";
import { openEmulatorSoon } from "./emulatorBatch";
import { shimEmulatorDom } from "./emulatorDomShim";

interface Made {
  emulator: Emulator;
  /** Every resize, with whether the emulator was on the page and laid out at the time. */
  resizes: { cols: number; rows: number; onPage: boolean; laidOut: boolean }[];
}

// The real emulator, with the grid its fit would propose set by each test.
const proposed = vi.hoisted(() => ({ grid: undefined as { cols: number; rows: number } | undefined }));
const made = vi.hoisted(() => [] as Made[]);
vi.mock("./emulator", async (importOriginal) => {
  const real = await importOriginal<typeof import("./emulator")>();
  return {
    ...real,
    createEmulator: (...args: Parameters<typeof real.createEmulator>) => {
      const emulator = real.createEmulator(...args);
      const record: Made = { emulator, resizes: [] };
      const resize = emulator.term.resize.bind(emulator.term);
      emulator.term.resize = (cols: number, rows: number) => {
        const element = emulator.term.element;
        const onPage = element?.isConnected ?? false;
        record.resizes.push({ cols, rows, onPage, laidOut: onPage && !hiddenInside(element as HTMLElement) });
        resize(cols, rows);
      };
      emulator.fit.proposeDimensions = () => proposed.grid;
      made.push(record);
      return emulator;
    },
  };
});

/** Whether `element` or an ancestor in its shadow root is hidden with `display: none`. */
function hiddenInside(element: HTMLElement): boolean {
  for (let at: HTMLElement | null = element; at; at = at.parentElement) if (at.style.display === "none") return true;
  return false;
}

// The cell every emulator measures off the page (none in this page, which cannot measure), and
// each body's box, set by each test.
const measuring = vi.hoisted(() => ({ cell: { width: 0, height: 0 }, boxes: new Map<Element, { width: number; height: number }>() }));
vi.mock("./emulatorGrid", async (importOriginal) => {
  const real = await importOriginal<typeof import("./emulatorGrid")>();
  return {
    ...real,
    cellOf: (term: { element?: HTMLElement }) => (term.element ? measuring.cell : { width: 0, height: 0 }),
    contentBox: (element: Element) => measuring.boxes.get(element) ?? { width: 0, height: 0 },
  };
});

let bodies: HTMLElement[];

function addBodies(count: number): HTMLElement[] {
  const added = Array.from({ length: count }, () => document.body.appendChild(document.createElement("div")));
  bodies.push(...added);
  return added;
}

const hostedEmulator = (body: HTMLElement) => body.shadowRoot?.querySelector(".emulator-host > .xterm") ?? null;

beforeEach(() => {
  bodies = [];
  made.length = 0;
  proposed.grid = undefined;
  measuring.cell = { width: 0, height: 0 };
  measuring.boxes.clear();
  shimEmulatorDom();
});

afterEach(() => {
  for (const { emulator } of made) emulator.term.dispose();
  for (const body of bodies) body.remove();
});

describe("emulators asked for in the same turn", () => {
  it("are opened together, each in its own body, and handed over once all are on the page", async () => {
    const targets = addBodies(3);
    const handed: { body: HTMLElement; emulator: Emulator; allHosted: boolean }[] = [];
    for (const body of targets) {
      openEmulatorSoon(body, (emulator) => handed.push({ body, emulator, allHosted: targets.every((b) => hostedEmulator(b) !== null) }));
    }
    expect(made).toHaveLength(0);

    await Promise.resolve();
    expect(made).toHaveLength(3);
    expect(handed.map((h) => h.body)).toEqual(targets);
    expect(handed.every((h) => h.allHosted)).toBe(true);
    for (const { body, emulator } of handed) expect(hostedEmulator(body)).toBe(emulator.term.element);
    expect(new Set(handed.map((h) => h.emulator)).size).toBe(3);
  });

  it("a cancelled one is never opened, and the others still are", async () => {
    const [kept, dropped] = addBodies(2);
    const handed: HTMLElement[] = [];
    openEmulatorSoon(kept, () => handed.push(kept));
    const cancel = openEmulatorSoon(dropped, () => handed.push(dropped));
    cancel();

    await Promise.resolve();
    expect(handed).toEqual([kept]);
    expect(made).toHaveLength(1);
    expect(dropped.shadowRoot).toBeNull();
  });

  it("one asked for after a batch opened comes in a batch of its own", async () => {
    const [first, second] = addBodies(2);
    openEmulatorSoon(first, () => {});
    await Promise.resolve();
    expect(made).toHaveLength(1);

    let opened: Emulator | null = null;
    openEmulatorSoon(second, (emulator) => (opened = emulator));
    await Promise.resolve();
    expect(made).toHaveLength(2);
    expect(opened).toBe(made[1].emulator);
  });
});

describe("emulators whose characters are measured off the page", () => {
  it("are made at the grid that fits each body; only the first, which measured the cell, is resized, off the page", async () => {
    measuring.cell = { width: 8, height: 17 };
    const targets = addBodies(3);
    const boxes = [{ width: 506, height: 272 }, { width: 300, height: 100 }, { width: 506, height: 272 }];
    targets.forEach((body, i) => measuring.boxes.set(body, boxes[i]));
    for (const body of targets) openEmulatorSoon(body, () => {});
    await Promise.resolve();

    const grids = made.map(({ emulator: { term } }) => ({ cols: term.cols, rows: term.rows }));
    expect(grids).toEqual([{ cols: 61, rows: 16 }, { cols: 35, rows: 5 }, { cols: 61, rows: 16 }]);
    expect(made.map((m) => m.resizes)).toEqual([[{ cols: 61, rows: 16, onPage: false, laidOut: false }], [], []]);
    targets.forEach((body, i) => expect(hostedEmulator(body)).toBe(made[i].emulator.term.element));
  });

  it("a body not laid out keeps the emulator's default grid", async () => {
    measuring.cell = { width: 8, height: 17 };
    openEmulatorSoon(addBodies(1)[0], () => {});
    await Promise.resolve();
    const { term } = made[0].emulator;
    expect([term.cols, term.rows, made[0].resizes]).toEqual([80, 24, []]);
  });
});

describe("the grid an emulator whose characters can only be measured on the page opens with", () => {
  it.each([
    ["its fit's grid", { cols: 57, rows: 13 }, { cols: 57, rows: 13 }],
    ["the default grid when the fit proposes none", undefined, { cols: 80, rows: 24 }],
    ["the default grid when the fit's grid is not a number", { cols: Number.NaN, rows: 13 }, { cols: 80, rows: 24 }],
  ])("is %s", async (_name, grid, expected) => {
    proposed.grid = grid;
    openEmulatorSoon(addBodies(1)[0], () => {});
    await Promise.resolve();
    const { term } = made[0].emulator;
    expect({ cols: term.cols, rows: term.rows }).toEqual(expected);
  });

  it("has its characters measured on the page, and is resized to its fit hidden, never leaving the page", async () => {
    proposed.grid = { cols: 57, rows: 13 };
    const [body] = addBodies(1);
    openEmulatorSoon(body, () => {});
    await Promise.resolve();
    // The same grid first (that measures the characters), then the fitted one: hidden, since
    // laid out it would measure again, and on the page, since put back on it it costs memory.
    expect(made[0].resizes).toEqual([
      { cols: 80, rows: 24, onPage: true, laidOut: true },
      { cols: 57, rows: 13, onPage: true, laidOut: false },
    ]);
    const element = made[0].emulator.term.element as HTMLElement;
    expect(hostedEmulator(body)).toBe(element);
    expect(hiddenInside(element)).toBe(false);
  });
});
