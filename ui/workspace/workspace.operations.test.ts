import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge, makeWorkspace, settle } from "./fakeBridge";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("spawnTerminal", () => {
  it("places the button's terminal by window count and names it after the count", async () => {
    const bridge = fakeBridge();
    const ws = makeWorkspace(bridge);
    await ws.spawnTerminal(0, 0);
    ws.openFileWindow("/x/a.md");
    await ws.spawnTerminal(0, 0);
    ws.setView({ x: -500, y: 300, scale: 2 });
    await ws.spawnTerminalCascaded();
    const last = ws.getState().windows[3];
    expect(last).toMatchObject({ type: "terminal", name: "term-4", x: 192, y: 192, width: 520, height: 320 });
    expect(last.id).toBe("session-3");
    expect(ws.getState().activeId).toBe(last.id);
  });

  it("cascades terminals asked for before the first one's shell runs", async () => {
    const ws = makeWorkspace(fakeBridge());
    await Promise.all([ws.spawnTerminalCascaded(), ws.spawnTerminalCascaded(), ws.spawnTerminalCascaded()]);
    expect(ws.getState().windows.map((w) => [w.x, w.y])).toEqual([
      [120, 120],
      [144, 144],
      [168, 168],
    ]);
  });

  it("gives each new terminal the next z and starts it in the project folder", async () => {
    const bridge = fakeBridge();
    const ws = makeWorkspace(bridge);
    await ws.spawnTerminal(1, 2);
    ws.setProjectPath("/p");
    await settle();
    await ws.spawnTerminal(3, 4);
    // Opening "/p" without a stored layout spawned the first terminal in between.
    expect(bridge.argsOf("create_session")).toEqual([
      { shell: null, cwd: null },
      { shell: null, cwd: "/p" },
      { shell: null, cwd: "/p" },
    ]);
    expect(ws.getState().windows.map((w) => w.z)).toEqual([11, 12, 13]);
  });

  it("counts the windows when the session arrives, so names can repeat after a close", async () => {
    const ws = makeWorkspace(fakeBridge());
    await ws.spawnTerminal(0, 0);
    await ws.spawnTerminal(0, 0);
    ws.closeWindow("session-1");
    await ws.spawnTerminal(0, 0);
    expect(ws.getState().windows.map((w) => w.name)).toEqual(["term-2", "term-2"]);
  });

  it("adds nothing when the session cannot be created", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const ws = makeWorkspace(fakeBridge({ create_session: () => Promise.reject("no pty") }));
    await ws.spawnTerminal(0, 0);
    expect(ws.getState().windows).toEqual([]);
    expect(error).toHaveBeenCalledWith("spawn terminal failed", "no pty");
  });
});

describe("closeWindow", () => {
  it.each([
    ["the active window leaves none active", "session-2", null],
    ["another window keeps the active one", "session-1", "session-2"],
  ])("closing %s", async (_, closed, active) => {
    const ws = makeWorkspace(fakeBridge());
    await ws.spawnTerminal(0, 0);
    await ws.spawnTerminal(0, 0);
    ws.closeWindow(closed);
    expect(ws.getState().activeId).toBe(active);
    expect(ws.getState().windows.map((w) => w.id)).not.toContain(closed);
  });

  it("closes a terminal's session and has its page output freed, and does neither for a file window", async () => {
    const bridge = fakeBridge();
    const freed: string[] = [];
    const ws = makeWorkspace(bridge, undefined, undefined, (sessionId) => freed.push(sessionId));
    await ws.spawnTerminal(0, 0);
    ws.openFileWindow("/x/a.md");
    ws.closeWindow("uuid-1");
    expect(bridge.argsOf("close_session")).toEqual([]);
    expect(freed).toEqual([]);
    ws.closeWindow("session-1");
    expect(bridge.argsOf("close_session")).toEqual([{ id: "session-1" }]);
    expect(freed).toEqual(["session-1"]);
    expect(ws.getState().windows).toEqual([]);
  });

  it("removes the window at once and reports a failed session close", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const ws = makeWorkspace(fakeBridge({ close_session: () => Promise.reject("gone") }));
    await ws.spawnTerminal(0, 0);
    ws.closeWindow("session-1");
    expect(ws.getState().windows).toEqual([]);
    await settle();
    expect(error).toHaveBeenCalledWith("close session failed", "gone");
  });
});

describe("openFileWindow", () => {
  it("cascades new windows from the canvas centre, or from (160, 160) without a canvas", async () => {
    const ws = makeWorkspace(fakeBridge());
    await ws.spawnTerminal(0, 0);
    ws.openFileWindow("/p/img/Logo.SVG", { x: 300, y: 200 });
    ws.openFileWindow("/p/notes.txt");
    expect(ws.getState().windows.slice(1)).toEqual([
      { id: "uuid-1", type: "file", path: "/p/img/Logo.SVG", fileKind: "image", fileMime: "image/svg+xml", name: "Logo.SVG", x: 318, y: 218, width: 520, height: 360, z: 12 },
      { id: "uuid-2", type: "file", path: "/p/notes.txt", fileKind: "text", fileMime: "text/plain", name: "notes.txt", x: 196, y: 196, width: 520, height: 360, z: 13 },
    ]);
    expect(ws.getState().activeId).toBe("uuid-2");
  });

  it("focuses the window already showing the same path", () => {
    const ws = makeWorkspace(fakeBridge());
    ws.openFileWindow("/p/a.md");
    ws.openFileWindow("/p/b.md");
    ws.openFileWindow("/p/a.md");
    const windows = ws.getState().windows;
    expect(windows.map((w) => w.name)).toEqual(["a.md", "b.md"]);
    expect(windows[0].z).toBeGreaterThan(windows[1].z);
    expect(ws.getState().activeId).toBe(windows[0].id);
  });
});

describe("openChangesWindow", () => {
  it("opens one Changes window at the canvas centre, and focuses it when asked again", () => {
    const ws = makeWorkspace(fakeBridge());
    ws.openChangesWindow({ x: 300, y: 200 });
    ws.openFileWindow("/p/a.md");
    ws.openChangesWindow();
    const windows = ws.getState().windows;
    expect(windows.filter((w) => w.type === "changes")).toEqual([
      { id: "uuid-1", type: "changes", name: "Changes", x: 300, y: 200, width: 760, height: 460, z: 13 },
    ]);
    expect(ws.getState().activeId).toBe("uuid-1");
  });
});

describe("focus, update and rename", () => {
  it("raises on every focus, even when already in front", () => {
    const ws = makeWorkspace(fakeBridge());
    ws.openFileWindow("/p/a.md");
    ws.focusWindow("uuid-1");
    ws.focusWindow("uuid-1");
    expect(ws.getState().windows[0].z).toBe(13);
  });

  it("merges patches into the one record", async () => {
    const ws = makeWorkspace(fakeBridge());
    await ws.spawnTerminal(0, 0);
    await ws.spawnTerminal(0, 0);
    ws.moveWindow("session-1", 7, 8);
    ws.resizeWindow("session-1", 300, 200);
    ws.renameWindow("session-1", "logs");
    ws.updateWindow("session-1", { terminalKind: "codex", resumeSessionId: "t-1" });
    expect(ws.getState().windows).toEqual([
      { id: "session-1", sessionId: "session-1", type: "terminal", name: "logs", x: 7, y: 8, width: 300, height: 200, z: 11, terminalKind: "codex", resumeSessionId: "t-1" },
      expect.objectContaining({ id: "session-2", name: "term-2", x: 0, y: 0 }),
    ]);
  });

  it("tells subscribers of each change until they unsubscribe", () => {
    const ws = makeWorkspace(fakeBridge());
    const seen = vi.fn();
    const unsubscribe = ws.subscribe(seen);
    ws.setView({ x: 1, y: 1, scale: 1 });
    unsubscribe();
    ws.setView({ x: 2, y: 2, scale: 1 });
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe("a shell that ends by itself", () => {
  async function endedTerminal() {
    const closed: string[] = [];
    const bridge = fakeBridge({ load_canvas_state: () => null });
    const ws = makeWorkspace(bridge, undefined, () => {}, (id) => closed.push(id));
    ws.setProjectPath("/proj");
    await settle();
    const id = ws.getState().windows[0].id;
    ws.markSessionEnded("session-1", 2);
    return { ws, bridge, closed, id };
  }

  it("marks its window with the exit code, and nothing for a session no window shows", async () => {
    const { ws, id } = await endedTerminal();
    expect(ws.getState().windows[0]).toMatchObject({ id, sessionId: "session-1", exitCode: 2 });
    const before = ws.getState();
    ws.markSessionEnded("session-9", 1);
    expect(ws.getState()).toBe(before);
  });

  it("gets a new shell in the project folder in the same window, and the ended session is closed", async () => {
    const { ws, bridge, closed, id } = await endedTerminal();
    const { x, y, name } = ws.getState().windows[0];
    await ws.restartShell(id);
    expect(ws.getState().windows).toHaveLength(1);
    const win = ws.getState().windows[0];
    expect(win).toMatchObject({ id, sessionId: "session-2", x, y, name });
    expect(win.type === "terminal" && win.exitCode).toBeUndefined();
    expect(bridge.argsOf("create_session").at(-1)).toEqual({ shell: null, cwd: "/proj" });
    expect(closed).toEqual(["session-1"]);
  });

  it("starts one shell for two quick Enters, and none for a running or missing window", async () => {
    const { ws, bridge, id } = await endedTerminal();
    await Promise.all([ws.restartShell(id), ws.restartShell(id)]);
    await ws.restartShell(id);
    await ws.restartShell("no-such-window");
    expect(bridge.argsOf("create_session")).toHaveLength(2);
  });

  it("closes the new shell when the window was closed while it started", async () => {
    const { ws, closed, id } = await endedTerminal();
    const restart = ws.restartShell(id);
    ws.closeWindow(id);
    await restart;
    expect(ws.getState().windows).toEqual([]);
    expect(closed).toEqual(["session-1", "session-2"]);
  });

  it("keeps the window ended when no shell can be started", async () => {
    const logged: string[] = [];
    let sessions = 0;
    const bridge = fakeBridge({
      load_canvas_state: () => null,
      create_session: () => {
        if (++sessions > 1) throw "no pty";
        return { id: "session-1" };
      },
    });
    const ws = makeWorkspace(bridge, undefined, (line) => logged.push(line));
    ws.setProjectPath("/proj");
    await settle();
    ws.markSessionEnded("session-1", 0);
    await ws.restartShell(ws.getState().windows[0].id);
    expect(ws.getState().windows[0]).toMatchObject({ sessionId: "session-1", exitCode: 0 });
    expect(logged.at(-1)).toBe("could not start a new shell: no pty");
  });
});
