// @vitest-environment jsdom
import type { TerminalRecord } from "../workspace/types";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import type { Emulator } from "./emulator";
import TerminalWindow, { type TerminalWindowProps } from "./TerminalWindow";
import { ensureOutputListener, resetOutputPipeline } from "./outputPipeline";
import { revealInWindow } from "../search/revealTargets";
import { terminalControls } from "./terminalControls";
import { emulatorScreen } from "./emulatorScreen";
import { shimEmulatorDom } from "./emulatorDomShim";

const bridge = vi.hoisted(() => ({
  invoke: vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  listen: vi.fn(),
}));
vi.mock("../bridge", () => bridge);

const selections = vi.hoisted(() => ({
  writeSelection: vi.fn<(selection: string, text: string) => Promise<void>>(),
  readSelection: vi.fn<(selection: string) => Promise<string>>(),
}));
vi.mock("../bridge/selections", () => selections);

// The real emulator, recorded so tests can type into it.
const emulators = vi.hoisted(() => [] as Emulator[]);
vi.mock("./emulator", async (importOriginal) => {
  const real = await importOriginal<typeof import("./emulator")>();
  return {
    ...real,
    createEmulator: (...args: Parameters<typeof real.createEmulator>) => {
      const emulator = real.createEmulator(...args);
      emulators.push(emulator);
      return emulator;
    },
  };
});

type DataHandler = (event: { payload: { id: string; data: string } }) => void;

const SESSION = "5e55-session";
const WIN: TerminalRecord = { id: "w1", type: "terminal" as const, name: "Terminal 1", x: 100, y: 50, width: 400, height: 300, z: 11, sessionId: SESSION };

let container: HTMLDivElement;
let root: Root;
let dataHandler: DataHandler | null;
let resizeCallbacks: (() => void)[];
let consoleLog: string[];
let consoleErrors: unknown[][];

function makeProps(overrides: Partial<TerminalWindowProps> = {}): TerminalWindowProps {
  return {
    win: WIN,
    scale: 1,
    active: true,
    onMove: vi.fn(),
    onResize: vi.fn(),
    onFocus: vi.fn(),
    onClose: vi.fn(),
    onRename: vi.fn(),
    onCommand: vi.fn(),
    ...overrides,
  };
}

async function mount(props: TerminalWindowProps) {
  await act(async () => root.render(<TerminalWindow {...props} />));
}

function pointer(target: Element, type: string, clientX: number, clientY: number) {
  // jsdom has no PointerEvent; React only looks at the event's type and coordinates.
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY });
  Object.defineProperty(event, "pointerId", { value: 1 });
  act(() => void target.dispatchEvent(event));
}

function byClass(name: string): Element {
  return container.querySelector(`.${name}`)!;
}

function invoked(cmd: string) {
  return bridge.invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);
}

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  emulators.length = 0;
  dataHandler = null;
  resizeCallbacks = [];
  consoleLog = [];
  consoleErrors = [];
  bridge.invoke.mockReset().mockResolvedValue(null);
  selections.writeSelection.mockReset().mockResolvedValue(undefined);
  selections.readSelection.mockReset().mockResolvedValue("");
  bridge.listen.mockReset().mockImplementation(async (_event: string, handler: DataHandler) => {
    dataHandler = handler;
    return () => {};
  });
  // The per-chunk console lines show the order of registering and output; they need verbose logging.
  window.__logVerbose = true;
  vi.spyOn(console, "log").mockImplementation((line: string) => void consoleLog.push(line));
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void consoleErrors.push(args));
  // What jsdom lacks for the emulator and the component.
  shimEmulatorDom();
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(callback: () => void) {
        resizeCallbacks.push(callback);
      }
      observe() {}
      disconnect() {}
    },
  );
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  resetOutputPipeline();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("TerminalWindow structure", () => {
  it("renders the window with its classes, ids, position and stacking", async () => {
    await mount(makeProps());
    const windowElement = byClass("terminal-window") as HTMLElement;
    expect(windowElement.className).toBe("terminal-window active");
    expect(windowElement.style.cssText).toContain("left: 100px; top: 50px; width: 400px; height: 300px; z-index: 11");
    expect(byClass("terminal-title").textContent).toBe("Terminal 1");
    expect(byClass("terminal-title").getAttribute("title")).toBe("Double-click to rename");
    const close = container.querySelector(".terminal-actions .close-btn")!;
    expect([close.getAttribute("data-role"), close.getAttribute("title"), close.textContent]).toEqual(["close", "Close", "×"]);
    expect(document.getElementById("resize-left-w1")!.className).toBe("terminal-resize left");
    expect(document.getElementById("resize-w1")!.className).toBe("terminal-resize");
    expect(byClass("terminal-body").shadowRoot?.querySelector(".emulator-host > .xterm")).not.toBeNull();
  });

  it("drops the active class for an inactive window", async () => {
    await mount(makeProps({ active: false }));
    expect(byClass("terminal-window").className).toBe("terminal-window");
  });
});

describe("TerminalWindow header marks", () => {
  it.each([
    { name: "no agent, no attention", win: WIN, attention: null, agent: null, dot: null, windowClass: "terminal-window" },
    {
      name: "an agent without an id yet",
      win: { ...WIN, terminalKind: "claude" },
      attention: null,
      agent: ["claude", "conversation not saved yet"],
      dot: null,
      windowClass: "terminal-window",
    },
    {
      name: "an identified agent with new output",
      win: { ...WIN, terminalKind: "codex", resumeSessionId: "019a2798-5fa9" },
      attention: "output" as const,
      agent: ["codex", "019a2798-5fa9"],
      dot: ["attention-dot output", "New output"],
      windowClass: "terminal-window attention-output",
    },
    {
      name: "an unknown kind and a bell",
      win: { ...WIN, terminalKind: "somebot", resumeSessionId: "x" },
      attention: "bell" as const,
      agent: null,
      dot: ["attention-dot bell", "Rang the bell"],
      windowClass: "terminal-window attention-bell",
    },
  ])("$name", async ({ win, attention, agent, dot, windowClass }) => {
    await mount(makeProps({ win, attention, active: false }));
    const label = container.querySelector(".terminal-heading .terminal-agent");
    expect(label && [label.textContent, label.getAttribute("title")]).toEqual(agent);
    const mark = container.querySelector(".terminal-heading > .attention-dot:first-child");
    expect(mark && [mark.className, mark.getAttribute("title")]).toEqual(dot);
    expect(byClass("terminal-window").className).toBe(windowClass);
    expect(byClass("terminal-title").textContent).toBe("Terminal 1");
  });

  it("the active window shows no attention ring", async () => {
    await mount(makeProps({ attention: "bell", active: true }));
    expect(byClass("terminal-window").className).toBe("terminal-window active");
  });
});

describe("TerminalWindow and its session", () => {
  it("registers after the listener is in place, then reports its grid", async () => {
    await mount(makeProps());
    expect(bridge.listen).toHaveBeenCalledWith("terminal:data", expect.any(Function));
    expect(bridge.invoke.mock.calls.slice(0, 2)).toEqual([
      ["log_frontend", { message: `registered ${SESSION} cols=80 rows=24` }],
      ["resize_session", { id: SESSION, cols: 80, rows: 24 }],
    ]);
    dataHandler!({ payload: { id: SESSION, data: "hello" } });
    expect(consoleLog).toContain(`[IPC] Terminal ${SESSION} buffered 5 bytes (total 5)`);
  });

  it.each([
    { name: "unmounted", next: <></> },
    { name: "switched to another session", next: <TerminalWindow {...makeProps({ win: { ...WIN, sessionId: "next" } })} /> },
  ])("never registers an emulator $name during the listener wait", async ({ next }) => {
    let subscribe!: () => void;
    bridge.listen.mockImplementation(
      (_event: string, handler: DataHandler) =>
        new Promise((resolve) => {
          subscribe = () => {
            dataHandler = handler;
            resolve(() => {});
          };
        }),
    );
    await mount(makeProps());
    await act(async () => root.render(next));
    await act(async () => subscribe());
    const registered = invoked("log_frontend").map((args) => String(args?.message));
    expect(registered.filter((message) => message.includes(SESSION))).toEqual([]);
    expect(invoked("resize_session").filter((args) => args?.id === SESSION)).toEqual([]);
    dataHandler!({ payload: { id: SESSION, data: "late" } });
    expect(consoleLog).toContain(`[IPC] Received data for non-existent terminal ${SESSION}`);
  });

  it("does not go on when the listener cannot subscribe", async () => {
    bridge.listen.mockRejectedValue("no event channel");
    await mount(makeProps());
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(resizeCallbacks).toEqual([]);
  });

  it("sends every input unchanged and reports committed lines", async () => {
    const onCommand = vi.fn();
    await mount(makeProps({ onCommand }));
    act(() => {
      emulators[0].term.input("cla");
      emulators[0].term.input("ude\r");
    });
    expect(invoked("write_session")).toEqual([
      { id: SESSION, data: "cla" },
      { id: SESSION, data: "ude\r" },
    ]);
    expect(onCommand.mock.calls).toEqual([["w1", "claude"]]);
  });

  it("logs a failed write and carries on", async () => {
    await mount(makeProps());
    bridge.invoke.mockRejectedValue("session not found");
    await act(async () => emulators[0].term.input("x"));
    expect(consoleErrors).toContainEqual(["write_session failed", "session not found"]);
  });

  it("reports the size on every body size change and logs later failures", async () => {
    await mount(makeProps());
    expect(resizeCallbacks).toHaveLength(1);
    bridge.invoke.mockClear();
    act(() => resizeCallbacks[0]());
    act(() => resizeCallbacks[0]());
    expect(invoked("resize_session")).toEqual([
      { id: SESSION, cols: 80, rows: 24 },
      { id: SESSION, cols: 80, rows: 24 },
    ]);
    bridge.invoke.mockRejectedValue("pty gone");
    await act(async () => resizeCallbacks[0]());
    expect(consoleErrors).toContainEqual(["resize_session failed", "pty gone"]);
  });

  it("keeps its emulator when the session changes and takes the new session's output and input", async () => {
    await mount(makeProps());
    await mount(makeProps({ win: { ...WIN, sessionId: "other-session" } }));
    expect(emulators).toHaveLength(1);
    expect(invoked("log_frontend").at(-1)).toEqual({ message: "registered other-session cols=80 rows=24" });
    dataHandler!({ payload: { id: SESSION, data: "old" } });
    expect(consoleLog).toContain(`[IPC] Received data for non-existent terminal ${SESSION}`);
    act(() => emulators[0].term.input("x"));
    expect(invoked("write_session")).toEqual([{ id: "other-session", data: "x" }]);
  });

  it.each([
    ["once its shell has ended", { exitCode: 130 }],
    ["when its shell could not start", { exitCode: 130, sessionId: "" }],
  ])("%s, is marked, sends no keys, and starts a new shell on Enter", async (_, ended) => {
    const onRestart = vi.fn();
    const onCommand = vi.fn();
    await mount(makeProps({ win: { ...WIN, ...ended }, onRestart, onCommand }));
    const mark = container.querySelector(".terminal-heading .terminal-ended");
    expect(mark && [mark.textContent, mark.getAttribute("title")]).toEqual(["ended", "The shell exited with code 130"]);
    act(() => emulators[0].term.input("ls"));
    expect(onRestart).not.toHaveBeenCalled();
    act(() => emulators[0].term.input("\r"));
    expect(onRestart).toHaveBeenCalledWith("w1");
    expect(invoked("write_session")).toEqual([]);
    expect(onCommand).not.toHaveBeenCalled();
  });

  it("shows no ended mark while the shell runs", async () => {
    await mount(makeProps());
    expect(container.querySelector(".terminal-ended")).toBeNull();
  });

  it("while its shell is still starting, takes no keys and asks for no new shell", async () => {
    const onRestart = vi.fn();
    await mount(makeProps({ win: { ...WIN, sessionId: "" }, onRestart }));
    act(() => emulators[0].term.input("ls\r"));
    expect(onRestart).not.toHaveBeenCalled();
    expect(invoked("write_session")).toEqual([]);
    expect(container.querySelector(".terminal-ended")).toBeNull();
  });
});

describe("TerminalWindow out of view", () => {
  let watchers: { callback: IntersectionObserverCallback; watched: Element[]; disconnected: boolean }[];

  beforeEach(() => {
    watchers = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        private watcher;
        constructor(callback: IntersectionObserverCallback) {
          this.watcher = { callback, watched: [] as Element[], disconnected: false };
          watchers.push(this.watcher);
        }
        observe(element: Element) {
          this.watcher.watched.push(element);
        }
        disconnect() {
          this.watcher.disconnected = true;
        }
      },
    );
  });

  /** Tells the window's own observer (the first made; the emulator makes one too) whether it is in view. */
  function scrollInto(intersecting: boolean) {
    const { callback, watched } = watchers[0];
    const entries = watched.map((target) => ({ target, isIntersecting: intersecting }) as IntersectionObserverEntry);
    act(() => callback(entries, {} as IntersectionObserver));
  }

  const firstLine = () => emulators[0].term.buffer.active.getLine(0)?.translateToString(true);

  it("makes its emulator when it first comes into view, with what its shell printed meanwhile", async () => {
    await ensureOutputListener();
    await mount(makeProps({ active: false }));
    expect(byClass("terminal-window")).not.toBeNull();
    dataHandler!({ payload: { id: SESSION, data: "printed while out of view" } });
    scrollInto(false);
    expect(emulators).toHaveLength(0);
    expect(invoked("resize_session")).toEqual([]);

    scrollInto(true);
    await act(async () => {});
    expect(emulators).toHaveLength(1);
    expect(invoked("resize_session")).toEqual([{ id: SESSION, cols: 80, rows: 24 }]);
    await vi.waitFor(() => expect(firstLine()).toBe("printed while out of view"));
    expect(watchers[0].disconnected).toBe(true);

    // Going out of view again keeps the emulator.
    await mount(makeProps({ active: false, win: { ...WIN, name: "renamed" } }));
    expect(emulators).toHaveLength(1);
  });

  it("makes its emulator at once when it is the active window, wherever it is", async () => {
    await mount(makeProps({ active: false }));
    expect(emulators).toHaveLength(0);
    await mount(makeProps({ active: true }));
    expect(emulators).toHaveLength(1);
    expect(invoked("resize_session")).toEqual([{ id: SESSION, cols: 80, rows: 24 }]);
  });

  it("shows a search match chosen before its emulator existed once it does", async () => {
    await ensureOutputListener();
    await mount(makeProps({ active: false }));
    dataHandler!({ payload: { id: SESSION, data: "one needle\r\ntwo needle\r\n" } });
    const found = { options: { query: "needle", caseSensitive: false, regex: false }, line: 0, fromEnd: 1 };
    expect(revealInWindow(WIN.id, found)).toBe(true);
    expect(emulators).toHaveLength(0);

    await mount(makeProps({ active: true }));
    const term = emulators[0].term;
    await vi.waitFor(() => expect(term.getSelectionPosition()?.start.y).toBe(0));
    expect(term.getSelection()).toBe("needle");
  });
});

describe("TerminalWindow opening its emulator", () => {
  it("opens none when it goes before its emulator was opened, and the session is left alone", async () => {
    act(() => {
      root.render(<TerminalWindow {...makeProps()} />);
    });
    act(() => root.render(<></>));
    await act(async () => {});
    expect(emulators).toHaveLength(0);
    expect(invoked("resize_session")).toEqual([]);
  });

  it("wires the emulator it was handed to the window and frees it when the window goes", async () => {
    await mount(makeProps());
    expect(emulators).toHaveLength(1);
    const { term } = emulators[0];
    expect(byClass("terminal-body").shadowRoot?.querySelector(".emulator-host > .xterm")).toBe(term.element);
    expect(terminalControls(WIN.id)).toBeDefined();

    await act(async () => root.render(<></>));
    expect(terminalControls(WIN.id)).toBeUndefined();
    // Disposed: the emulator took its element out of the container it was opened in.
    expect(term.element?.parentElement ?? null).toBeNull();
  });
});

describe("TerminalWindow gestures", () => {
  it("gives the emulator's screen mouse positions as at 100 % when the canvas is zoomed", async () => {
    await mount(makeProps({ scale: 2 }));
    const screen = emulatorScreen(emulators[0].term)!;
    expect(byClass("terminal-body").shadowRoot?.contains(screen)).toBe(true);
    screen.getBoundingClientRect = () => ({ left: 200, top: 100, width: 800, height: 400 }) as DOMRect;
    Object.defineProperty(screen, "offsetWidth", { value: 400 });
    Object.defineProperty(screen, "offsetHeight", { value: 200 });
    const seen: number[][] = [];
    screen.addEventListener("mousedown", (event) => seen.push([event.clientX, event.clientY]));
    screen.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, composed: true, clientX: 400, clientY: 300 }));
    expect(seen).toEqual([[300, 200]]);
  });

  it("moves by the header at scale 0.5: a 100 px drag is 200 canvas units", async () => {
    const props = makeProps({ scale: 0.5 });
    await mount(props);
    const header = byClass("terminal-header");
    pointer(header, "pointerdown", 300, 300);
    pointer(header, "pointermove", 400, 310);
    pointer(header, "pointerup", 400, 310);
    pointer(header, "pointermove", 500, 500);
    expect(props.onMove).toHaveBeenCalledTimes(1);
    expect(props.onMove).toHaveBeenCalledWith("w1", 300, 70);
    expect(props.onFocus).toHaveBeenCalledWith("w1");
  });

  it("does not drag from the close button, which closes without closing the session", async () => {
    const props = makeProps();
    await mount(props);
    const close = byClass("close-btn");
    pointer(close, "pointerdown", 10, 10);
    pointer(byClass("terminal-header"), "pointermove", 50, 50);
    act(() => (close as HTMLElement).click());
    expect(props.onMove).not.toHaveBeenCalled();
    expect(props.onClose).toHaveBeenCalledWith("w1");
    expect(invoked("close_session")).toEqual([]);
  });

  it("resizes from the left handle keeping the right edge, never below 280 × 160", async () => {
    const props = makeProps();
    await mount(props);
    const handle = document.getElementById("resize-left-w1")!;
    pointer(handle, "pointerdown", 100, 350);
    pointer(handle, "pointermove", 400, 100);
    expect(props.onMove).toHaveBeenCalledWith("w1", 220, 50);
    expect(props.onResize).toHaveBeenCalledWith("w1", 280, 160);
    const moveOrder = (props.onMove as ReturnType<typeof vi.fn>).mock.invocationCallOrder[0];
    const resizeOrder = (props.onResize as ReturnType<typeof vi.fn>).mock.invocationCallOrder[0];
    expect(moveOrder).toBeLessThan(resizeOrder);
  });

  it("resizes from the right handle at the current scale without moving", async () => {
    const props = makeProps({ scale: 2 });
    await mount(props);
    const handle = document.getElementById("resize-w1")!;
    pointer(handle, "pointerdown", 500, 400);
    pointer(handle, "pointermove", 600, 440);
    expect(props.onResize).toHaveBeenCalledWith("w1", 450, 320);
    expect(props.onMove).not.toHaveBeenCalled();
  });

  it("focuses on a pointer-down in the body without letting it reach the canvas", async () => {
    const props = makeProps();
    await mount(props);
    const outside = vi.fn();
    document.addEventListener("pointerdown", outside);
    pointer(byClass("terminal-body"), "pointerdown", 10, 10);
    document.removeEventListener("pointerdown", outside);
    expect(props.onFocus).toHaveBeenCalledTimes(1);
    expect(outside).not.toHaveBeenCalled();
  });
});

describe("TerminalWindow keyboard focus on a focus request", () => {
  // The workspace's focusWindow raises the window to a new z even when it is already active.
  it.each([
    { name: "an active window raised again takes keyboard focus", active: true, change: { z: 12 }, focuses: 1 },
    { name: "an inactive window raised does not", active: false, change: { z: 12 }, focuses: 0 },
    { name: "moving the active window does not ask again", active: true, change: { x: 300 }, focuses: 0 },
  ])("$name", async ({ active, change, focuses }) => {
    await mount(makeProps({ active }));
    // Past the mount's own focus on the next turn.
    await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    const focus = vi.spyOn(emulators[0].term, "focus");
    await mount(makeProps({ active, win: { ...WIN, ...change } }));
    expect(focus).toHaveBeenCalledTimes(focuses);
  });
});

describe("TerminalWindow rename", () => {
  it.each([
    { answer: "  build box  ", renamed: [["w1", "build box"]] },
    { answer: "   ", renamed: [] },
    { answer: null, renamed: [] },
  ])("prompt answer $answer", async ({ answer, renamed }) => {
    const props = makeProps();
    await mount(props);
    const prompt = vi.fn(() => answer);
    vi.stubGlobal("prompt", prompt);
    const canvasDoubleClick = vi.fn();
    document.addEventListener("dblclick", canvasDoubleClick);
    act(() => void byClass("terminal-title").dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    document.removeEventListener("dblclick", canvasDoubleClick);
    expect(prompt).toHaveBeenCalledWith("Rename session", "Terminal 1");
    expect((props.onRename as ReturnType<typeof vi.fn>).mock.calls).toEqual(renamed);
    expect(canvasDoubleClick).not.toHaveBeenCalled();
  });
});

describe("TerminalWindow selections", () => {
  const written = (selection: string) =>
    selections.writeSelection.mock.calls.filter(([name]) => name === selection).map(([, text]) => text);
  const writeToScreen = (text: string) => new Promise<void>((resolve) => emulators[0].term.write(text, resolve));

  it("copies only a selection, and every selection becomes the primary selection", async () => {
    await mount(makeProps());
    act(() => terminalControls("w1")!.copy());
    expect(written("clipboard")).toEqual([]);
    await writeToScreen("hello world");
    act(() => emulators[0].term.select(6, 0, 5));
    expect(written("primary")).toEqual(["world"]);
    act(() => terminalControls("w1")!.copy());
    expect(written("clipboard")).toEqual(["world"]);
  });

  it.each([
    { name: "plainly", mode: "", sent: "ls -l\rpwd" },
    { name: "between the markers when the program asked for bracketed paste", mode: "\x1b[?2004h", sent: "\x1b[200~ls -l\rpwd\x1b[201~" },
  ])("pastes the clipboard as input $name", async ({ mode, sent }) => {
    await mount(makeProps());
    await writeToScreen(mode);
    selections.readSelection.mockResolvedValue("ls -l\npwd");
    await act(async () => terminalControls("w1")!.paste());
    expect(selections.readSelection).toHaveBeenCalledWith("clipboard");
    expect(invoked("write_session")).toEqual([{ id: SESSION, data: sent }]);
  });

  it("pastes nothing from an empty clipboard", async () => {
    await mount(makeProps());
    await act(async () => terminalControls("w1")!.paste());
    expect(invoked("write_session")).toEqual([]);
  });

  function pasteEvent(text: string): Event {
    const event = new Event("paste", { bubbles: true, cancelable: true, composed: true });
    Object.defineProperty(event, "clipboardData", { value: { getData: () => text } });
    return event;
  }
  const textarea = () => byClass("terminal-body").shadowRoot!.querySelector("textarea")!;

  it("pastes the primary selection on a middle press, once: the web view's own paste is refused", async () => {
    await mount(makeProps());
    selections.readSelection.mockResolvedValue("MIDDLE");
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 1 });
    await act(async () => void byClass("terminal-body").dispatchEvent(press));
    expect(press.defaultPrevented).toBe(true);
    act(() => void textarea().dispatchEvent(pasteEvent("STALE")));
    expect(selections.readSelection).toHaveBeenCalledWith("primary");
    expect(invoked("write_session")).toEqual([{ id: SESSION, data: "MIDDLE" }]);
  });

  it("lets other pastes through, and leaves a middle press to a program that takes the mouse", async () => {
    await mount(makeProps());
    act(() => void textarea().dispatchEvent(pasteEvent("MENU")));
    expect(invoked("write_session")).toEqual([{ id: SESSION, data: "MENU" }]);
    await writeToScreen("\x1b[?1000h");
    const press = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 1 });
    await act(async () => void byClass("terminal-body").dispatchEvent(press));
    expect(selections.readSelection).not.toHaveBeenCalled();
  });

  it("opens the find field on request and gives the keyboard back on Escape", async () => {
    await mount(makeProps());
    expect(container.querySelector(".terminal-find")).toBeNull();
    act(() => terminalControls("w1")!.find());
    const field = container.querySelector<HTMLInputElement>(".terminal-find-input")!;
    expect(document.activeElement).toBe(field);
    act(() => void field.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(container.querySelector(".terminal-find")).toBeNull();
    expect(byClass("terminal-body").shadowRoot!.activeElement).toBe(textarea());
  });

  it("forgets its controls when it unmounts", async () => {
    await mount(makeProps());
    act(() => root.render(<></>));
    expect(terminalControls("w1")).toBeUndefined();
  });
});
