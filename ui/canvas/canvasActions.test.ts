import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fitAll, revealOpenedWindows, revealWindow, spawnTerminalInView, stepWindow, tidyWindows } from "./canvasActions";
import { canvasCentre } from "./view";
import { fakeBridge, makeWorkspace, settle } from "../workspace/fakeBridge";
import { TIDY_GAP } from "./tidyLayout";
import type { View } from "../workspace/types";
import { overlaps, screenRect, type Area } from "./visibleArea";

const AREA: Area = { left: 280, top: 44, width: 1120, height: 856 };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

/** A project with three terminals: the first one a new project gets, then two cascaded. */
async function threeTerminals() {
  const bridge = fakeBridge();
  const ws = makeWorkspace(bridge);
  ws.setProjectPath("/p");
  await settle();
  for (let i = 0; i < 2; i++) await ws.spawnTerminalCascaded();
  vi.runAllTimers();
  bridge.calls.length = 0;
  return { ws, bridge };
}

function visible(view: View, win: { x: number; y: number; width: number; height: number }): boolean {
  const box = screenRect(win, view);
  return box.x >= AREA.left && box.y >= AREA.top && box.x + box.width <= 1400 && box.y + box.height <= 900;
}

describe("tidy", () => {
  it("lays the windows out without overlaps, keeps their sizes, fits them, and is one change saved once", async () => {
    const { ws, bridge } = await threeTerminals();
    ws.resizeWindow("session-2", 460, 500);
    vi.runAllTimers();
    bridge.calls.length = 0;
    const changes = vi.fn();
    ws.subscribe(changes);

    tidyWindows(ws, AREA);

    expect(changes).toHaveBeenCalledTimes(1);
    const { windows, view } = ws.getState();
    expect(windows.map((w) => [w.id, w.width, w.height])).toEqual([
      ["session-1", 520, 320],
      ["session-2", 460, 500],
      ["session-3", 520, 320],
    ]);
    expect(windows[1].x - (windows[0].x + windows[0].width)).toBe(TIDY_GAP);
    for (let i = 0; i < 3; i++) for (let j = i + 1; j < 3; j++) expect(overlaps(windows[i], windows[j])).toBe(false);
    for (const w of windows) expect(visible(view, w)).toBe(true);
    vi.runAllTimers();
    expect(bridge.argsOf("save_canvas_state")).toHaveLength(1);
    const saved = JSON.parse(bridge.argsOf("save_canvas_state")[0].state as string);
    expect(saved.windows.map((w: { x: number }) => w.x)).toEqual(windows.map((w) => w.x));
  });

  it("keeps 100 % for three new terminals beside the open sidebar: two to a row fit the area", async () => {
    const { ws } = await threeTerminals();
    tidyWindows(ws, AREA);
    const { windows, view } = ws.getState();
    expect(view.scale).toBe(1);
    expect(windows.map((w) => w.y)).toEqual([windows[0].y, windows[0].y, windows[0].y + 320 + TIDY_GAP]);
  });

  it("gives the same grid and view whatever the zoom it starts from, and changes nothing the second time", async () => {
    const results = [];
    for (const view of [{ x: 80, y: 80, scale: 1.05 }, { x: -400, y: 300, scale: 0.26 }, { x: 0, y: 0, scale: 2.5 }]) {
      const ws = makeWorkspace(fakeBridge());
      for (let i = 0; i < 26; i++) await ws.spawnTerminal(500, 232);
      ws.setView(view);
      tidyWindows(ws, AREA);
      const once = ws.getState();
      tidyWindows(ws, AREA);
      expect(ws.getState().windows).toEqual(once.windows);
      expect(ws.getState().view).toEqual(once.view);
      for (const w of once.windows) expect(visible(once.view, w)).toBe(true);
      results.push({ places: once.windows.map((w) => [w.x, w.y]), view: once.view });
    }
    expect(results[1]).toEqual(results[0]);
    expect(results[2]).toEqual(results[0]);
  });

  it("does nothing on an empty canvas", () => {
    const ws = makeWorkspace(fakeBridge());
    const before = ws.getState();
    tidyWindows(ws, AREA);
    fitAll(ws, AREA);
    expect(ws.getState()).toBe(before);
  });
});

describe("fit", () => {
  it("brings windows far apart into the visible area, never above 100 %", async () => {
    const { ws } = await threeTerminals();
    ws.moveWindow("session-3", 2500, -1500);
    fitAll(ws, AREA);
    const { windows, view } = ws.getState();
    expect(view.scale).toBeLessThan(1);
    for (const w of windows) expect(visible(view, w)).toBe(true);
  });
});

describe("reaching a window", () => {
  it("focuses a window off screen and pans it into view, zoom kept", async () => {
    const { ws } = await threeTerminals();
    ws.setView({ x: 80, y: 80, scale: 0.8 });
    ws.moveWindow("session-1", -3000, 2000);
    revealWindow(ws, "session-1", AREA);
    const { view, activeId, windows } = ws.getState();
    expect(activeId).toBe("session-1");
    expect(view.scale).toBe(0.8);
    expect(visible(view, windows[0])).toBe(true);
    expect(Math.max(...windows.map((w) => w.z))).toBe(windows[0].z);
  });

  it("leaves the view alone for a window already in view", async () => {
    const { ws } = await threeTerminals();
    ws.setView({ x: 300, y: 80, scale: 1 });
    const view = ws.getState().view;
    revealWindow(ws, "session-2", AREA);
    expect(ws.getState().view).toBe(view);
    expect(ws.getState().activeId).toBe("session-2");
  });

  it.each([
    ["next from the last wraps to the first", 1, "session-3", "session-1"],
    ["previous from the first wraps to the last", -1, "session-1", "session-3"],
    ["next from the first", 1, "session-1", "session-2"],
    ["previous from the middle", -1, "session-2", "session-1"],
  ] as const)("%s", async (_name, step, from, to) => {
    const { ws } = await threeTerminals();
    ws.focusWindow(from);
    stepWindow(ws, step, AREA);
    expect(ws.getState().activeId).toBe(to);
  });

  it("starts from the first or last window when none is active", async () => {
    const { ws } = await threeTerminals();
    ws.closeWindow("session-3");
    stepWindow(ws, -1, AREA);
    expect(ws.getState().activeId).toBe("session-2");
  });
});

describe("new terminal in view", () => {
  it("opens at a free spot of the visible area, not over the others, active", async () => {
    const { ws } = await threeTerminals();
    await spawnTerminalInView(ws, AREA);
    const { windows, view, activeId } = ws.getState();
    const added = windows[3];
    expect(activeId).toBe(added.id);
    expect(visible(view, added)).toBe(true);
    for (const w of windows.slice(0, 3)) expect(overlaps(added, w)).toBe(false);
  });

  it.each([
    ["one after another", true],
    ["asked for before the shells start", false],
  ])("15 terminals %s are all apart, also once the area is full", async (_name, awaitEach) => {
    const { ws } = await threeTerminals();
    const spawns: Promise<void>[] = [];
    for (let i = 0; i < 15; i++) {
      const spawn = spawnTerminalInView(ws, AREA);
      if (awaitEach) await spawn;
      spawns.push(spawn);
    }
    await Promise.all(spawns);
    const { windows } = ws.getState();
    expect(windows).toHaveLength(18);
    // The first three are a cascade and overlap by design; each new one overlaps nothing.
    for (let i = 3; i < windows.length; i++)
      for (let j = 0; j < i; j++) expect(overlaps(windows[i], windows[j]), `${i} over ${j}`).toBe(false);
  });
});

describe("opened windows come into view", () => {
  const SCREEN = { left: 0, top: 0, width: 1400, height: 900 };
  const openFiles = (ws: Awaited<ReturnType<typeof threeTerminals>>["ws"]) => async () => {
    for (let i = 0; i < 6; i++) ws.openFileWindow(`/p/f${i}.txt`, canvasCentre(ws.getState().view, SCREEN));
  };

  it.each([
    ["file viewers from the tree at 161 %", { x: 0, y: 0, scale: 1.61 }, "files"],
    ["file viewers from the tree at 105 %", { x: -40, y: 0, scale: 1.05 }, "files"],
    ["the top bar's terminals after a pan away", { x: -3000, y: -2000, scale: 1 }, "cascade"],
    ["the top bar's terminals at 200 %", { x: 0, y: 0, scale: 2 }, "cascade"],
  ] as const)("%s: each one wholly visible, where its rule put it, and active", async (_name, start, how) => {
    const { ws } = await threeTerminals();
    ws.setView(start);
    const stop = revealOpenedWindows(ws, () => AREA);
    const placed: Record<string, { x: number; y: number }> = {};
    const unlisten = ws.onWindowOpened((id) => {
      const w = ws.getState().windows.find((w) => w.id === id)!;
      placed[id] = { x: w.x, y: w.y };
    });
    for (let i = 0; i < 6; i++) {
      if (how === "files") await openFiles(ws)();
      else await ws.spawnTerminalCascaded();
      const { windows, view, activeId } = ws.getState();
      const added = windows[windows.length - 1];
      expect(activeId).toBe(added.id);
      expect(visible(view, added)).toBe(true);
      expect(view.scale).toBe(start.scale);
    }
    // The view moved; no window did.
    for (const w of ws.getState().windows) if (placed[w.id]) expect({ x: w.x, y: w.y }).toEqual(placed[w.id]);
    stop();
    unlisten();
  });

  it("a file opened again is focused and brought into view", async () => {
    const { ws } = await threeTerminals();
    const stop = revealOpenedWindows(ws, () => AREA);
    ws.openFileWindow("/p/a.txt", { x: 200, y: 200 });
    ws.setView({ x: 5000, y: 5000, scale: 1 });
    ws.focusWindow("session-1");
    ws.openFileWindow("/p/a.txt", null);
    const { windows, view, activeId } = ws.getState();
    const file = windows.find((w) => w.type === "file")!;
    expect(activeId).toBe(file.id);
    expect(visible(view, file)).toBe(true);
    stop();
  });

  it("moves nothing without a measured area, nor once stopped", async () => {
    const { ws } = await threeTerminals();
    const far = { x: -3000, y: -2000, scale: 1 };
    ws.setView(far);
    let area: Area | null = null;
    const stop = revealOpenedWindows(ws, () => area);
    await ws.spawnTerminalCascaded();
    expect(ws.getState().view).toEqual(far);
    stop();
    area = AREA;
    await ws.spawnTerminalCascaded();
    expect(ws.getState().view).toEqual(far);
  });
});
