// @vitest-environment jsdom
import { act, createRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import Canvas from "./Canvas";
import { fakeBridge, makeWorkspace, settle } from "../workspace/fakeBridge";
import TopBar from "../app/TopBar";
import { startWindowDrag } from "./windowDrag";
import type { Workspace } from "../workspace/workspace";

// A stand-in window that only carries the class gestures look for.
/** The terminal windows rendered, by id, in order. */
const terminalRenders = vi.hoisted(() => [] as string[]);
vi.mock("../terminal/TerminalWindow", async () => {
  const { memo } = await vi.importActual<typeof import("react")>("react");
  return {
    default: memo(({ win }: { win: { id: string } }) => {
      terminalRenders.push(win.id);
      return (
        <div className="terminal-window" data-id={win.id}>
          <div className="terminal-header" />
        </div>
      );
    }),
  };
});
vi.mock("./windowDrag", () => ({ startWindowDrag: vi.fn() }));
// File windows are the real ones; their reads go to this stand-in bridge.
const bridge = vi.hoisted(() => ({
  invoke: vi.fn(async (_cmd: string, _args?: unknown): Promise<unknown> => "text"),
  listen: async () => () => {},
}));
vi.mock("../bridge", () => bridge);
vi.mock("../files/highlighter", () => ({ highlightedBefore: () => undefined, highlightInWorker: () => new Promise(() => {}) }));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
let ws: Workspace;

// The same handlers and tables on every draw, as the app passes them.
const canvasRef = createRef<HTMLDivElement>();
const noCommand = () => {};
const noAttention = new Map();

function draw() {
  act(() => root.render(<Canvas canvasRef={canvasRef} state={ws.getState()} workspace={ws} onCommand={noCommand} attention={noAttention} />));
}

beforeEach(async () => {
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  ws = makeWorkspace(fakeBridge());
  await ws.spawnTerminal(0, 0);
  ws.subscribe(draw);
  draw();
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.clearAllMocks();
});

const canvas = () => host.querySelector<HTMLElement>(".canvas")!;
const header = () => host.querySelector<HTMLElement>(".terminal-header")!;

function pointer(target: EventTarget, type: string, init: MouseEventInit) {
  act(() => {
    target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, ...init }));
  });
}

function wheel(target: EventTarget, init: WheelEventInit): WheelEvent {
  const event = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

describe("re-rendering", () => {
  it("a change to one window re-renders that window, not the others", async () => {
    await ws.spawnTerminal(300, 0);
    const [first, second] = ws.getState().windows;
    terminalRenders.length = 0;
    ws.moveWindow(first.id, 20, 20);
    ws.resizeWindow(second.id, 600, 400);
    expect(terminalRenders).toEqual([first.id, second.id]);
  });
});

describe("canvas gestures", () => {
  it("pans with the primary button, following the pointer over the whole page until release", () => {
    pointer(canvas(), "pointerdown", { button: 0, clientX: 100, clientY: 100 });
    pointer(window, "pointermove", { clientX: 130, clientY: 90 });
    expect(ws.getState().view).toEqual({ x: 110, y: 70, scale: 1 });
    pointer(document.body, "pointerup", {});
    pointer(window, "pointermove", { clientX: 500, clientY: 500 });
    expect(ws.getState().view).toEqual({ x: 110, y: 70, scale: 1 });
    expect(host.querySelector<HTMLElement>(".canvas-grid")!.style.transform).toBe("translate(110px, 70px) scale(1)");
  });

  it.each([
    ["the secondary button", () => canvas(), 2],
    ["the middle button", () => canvas(), 1],
    ["a press on a window", () => header(), 0],
  ])("starts no pan with %s", (_, target, button) => {
    pointer(target(), "pointerdown", { button, clientX: 0, clientY: 0 });
    pointer(window, "pointermove", { clientX: 50, clientY: 50 });
    expect(ws.getState().view).toEqual({ x: 80, y: 80, scale: 1 });
  });

  it("wheel pans, Ctrl-wheel zooms, and a plain wheel over a window is left to the window", () => {
    expect(wheel(canvas(), { deltaX: 5, deltaY: 10 }).defaultPrevented).toBe(true);
    expect(ws.getState().view).toEqual({ x: 75, y: 70, scale: 1 });
    wheel(canvas(), { deltaY: 100, ctrlKey: true, clientX: 75, clientY: 70 });
    expect(ws.getState().view.scale).toBeCloseTo(0.8187, 4);
    expect(ws.getState().view.x).toBeCloseTo(75, 9);
    const before = ws.getState().view;
    expect(wheel(header(), { deltaY: 100 }).defaultPrevented).toBe(false);
    expect(ws.getState().view).toBe(before);
  });

  it.each([
    ["Ctrl", { ctrlKey: true }],
    ["Meta", { metaKey: true }],
  ])("%s-wheel over a window zooms about the pointer, before the window's own handler", (_name, mods) => {
    // The emulator takes wheel turns for itself and stops them there.
    const own = vi.fn((event: Event) => event.stopPropagation());
    header().addEventListener("wheel", own);
    ws.setView({ x: 40, y: 30, scale: 1 });
    const event = wheel(header(), { deltaY: -100, clientX: 140, clientY: 130, ...mods });
    expect(event.defaultPrevented).toBe(true);
    expect(own).not.toHaveBeenCalled();
    const view = ws.getState().view;
    expect(view.scale).toBeCloseTo(1.2214, 4);
    // Canvas point (100, 100) stays under the pointer.
    expect((140 - view.x) / view.scale).toBeCloseTo(100, 9);
    expect((130 - view.y) / view.scale).toBeCloseTo(100, 9);
  });

  it("a plain wheel over a window still reaches the window", () => {
    const own = vi.fn();
    header().addEventListener("wheel", own);
    wheel(header(), { deltaY: 100 });
    expect(own).toHaveBeenCalledTimes(1);
  });

  it("double-click on empty canvas spawns a terminal under the pointer, but not on a window", async () => {
    ws.setView({ x: 80, y: 80, scale: 2 });
    pointer(header(), "dblclick", { clientX: 300, clientY: 300 });
    pointer(canvas(), "dblclick", { clientX: 280, clientY: 100 });
    await act(settle);
    expect(ws.getState().windows.map((w) => [w.x, w.y])).toEqual([
      [0, 0],
      [100, 10],
    ]);
  });

  it.each([
    ["two pans", 40, 0],
    ["two still presses", 0, 1],
    ["presses that stay within the click slop", 3, 1],
  ])("a double-click after %s: only still presses count as clicks", async (_, travel, spawned) => {
    const before = ws.getState().windows.length;
    for (let i = 0; i < 2; i++) {
      pointer(canvas(), "pointerdown", { button: 0, clientX: 200, clientY: 200 });
      pointer(window, "pointermove", { clientX: 200 - travel, clientY: 200 });
      pointer(document.body, "pointerup", {});
    }
    pointer(canvas(), "dblclick", { clientX: 200 - travel, clientY: 200 });
    await act(settle);
    expect(ws.getState().windows.length - before).toBe(spawned);
  });
});

describe("file windows on the canvas", () => {
  it("draws a file record as a file window; opening the same path again focuses it and reads nothing", async () => {
    ws.openFileWindow("/p/notes.md");
    await act(settle);
    const [terminalId, fileId] = ws.getState().windows.map((w) => w.id);
    ws.focusWindow(terminalId);
    ws.openFileWindow("/p/notes.md");
    await act(settle);
    const files = host.querySelectorAll(".terminal-window.file-window");
    expect(files.length).toBe(1);
    expect(files[0].className).toBe("terminal-window file-window active");
    expect(ws.getState().activeId).toBe(fileId);
    expect(files[0].querySelector(".terminal-title")!.textContent).toBe("notes.md");
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd !== "watch_files")).toEqual([["read_file_text", { path: "/p/notes.md", maxBytes: 2000000 }]]);
  });

  it("moves a file window through the workspace", async () => {
    ws.openFileWindow("/p/notes.md");
    await act(settle);
    const before = ws.getState().windows[1];
    const fileHeader = host.querySelector(".file-window .terminal-header")!;
    const press = (type: string, x: number) => {
      const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: 0 });
      Object.defineProperty(event, "pointerId", { value: 1 });
      act(() => void fileHeader.dispatchEvent(event));
    };
    press("pointerdown", 0);
    press("pointermove", 50);
    expect(ws.getState().windows[1]).toMatchObject({ x: before.x + 50, y: before.y });
  });
});

describe("top bar", () => {
  it("moves the application window from its cells but not from its buttons", () => {
    const onNew = vi.fn();
    const onTidy = vi.fn();
    act(() => root.render(<TopBar onNewTerminal={onNew} onTidy={onTidy} />));
    pointer(host.querySelector(".topbar-spacer")!, "pointerdown", { button: 0 });
    pointer(host.querySelector(".topbar-right")!, "pointerdown", { button: 2 });
    const [plus, tidy] = host.querySelectorAll<HTMLElement>(".topbar-center button");
    pointer(plus, "pointerdown", { button: 0 });
    pointer(plus, "click", {});
    expect(startWindowDrag).toHaveBeenCalledTimes(1);
    expect(onNew).toHaveBeenCalledTimes(1);
    expect(plus.textContent).toBe("+ Terminal");
    pointer(tidy, "pointerdown", { button: 0 });
    pointer(tidy, "click", {});
    expect(startWindowDrag).toHaveBeenCalledTimes(1);
    expect(onTidy).toHaveBeenCalledTimes(1);
    expect(onNew).toHaveBeenCalledTimes(1);
    expect(tidy.title).toBe("Tidy windows");
  });
});
