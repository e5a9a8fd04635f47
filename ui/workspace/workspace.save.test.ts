import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBridge, makeWorkspace, NOW, settle } from "./fakeBridge";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A workspace with project "/p" open (no stored layout), its first terminal spawned and saved. */
async function openProject(responders: Parameters<typeof fakeBridge>[0] = {}) {
  const bridge = fakeBridge(responders);
  const ws = makeWorkspace(bridge);
  ws.setProjectPath("/p");
  await settle();
  await vi.advanceTimersByTimeAsync(1000);
  bridge.calls.length = 0;
  return { ws, bridge };
}

describe("autosave", () => {
  it("writes a three-second drag once, 500 ms after the last move", async () => {
    const { ws, bridge } = await openProject();
    const id = ws.getState().windows[0].id;
    for (let t = 0; t <= 3000; t += 16) {
      ws.moveWindow(id, 160 + t / 16, 160);
      await vi.advanceTimersByTimeAsync(16);
    }
    // The last move was 16 ms ago.
    await vi.advanceTimersByTimeAsync(483);
    expect(bridge.argsOf("save_canvas_state")).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(bridge.argsOf("save_canvas_state")).toEqual([{ projectPath: "/p", state: ws.buildStateDocument() }]);
    const saved = JSON.parse(bridge.argsOf("save_canvas_state")[0].state as string);
    expect(saved).toMatchObject({ projectPath: "/p", lastUsed: NOW, windows: [{ x: 160 + 2992 / 16 }] });
    await vi.advanceTimersByTimeAsync(5000);
    expect(bridge.argsOf("save_canvas_state")).toHaveLength(1);
  });

  it.each([
    ["a view change", (ws: ReturnType<typeof makeWorkspace>) => ws.setView({ x: 1, y: 2, scale: 3 })],
    ["a focus", (ws: ReturnType<typeof makeWorkspace>) => ws.focusWindow(ws.getState().windows[0].id)],
    ["a rename", (ws: ReturnType<typeof makeWorkspace>) => ws.renameWindow(ws.getState().windows[0].id, "x")],
    ["a close", (ws: ReturnType<typeof makeWorkspace>) => ws.closeWindow(ws.getState().windows[0].id)],
    ["opening a file", (ws: ReturnType<typeof makeWorkspace>) => ws.openFileWindow("/p/a.md")],
  ])("saves after %s", async (_, change) => {
    const { ws, bridge } = await openProject();
    change(ws);
    await vi.advanceTimersByTimeAsync(500);
    expect(bridge.argsOf("save_canvas_state")).toHaveLength(1);
  });

  it("an update that changes nothing neither saves nor tells the views; a real change does both", async () => {
    const { ws, bridge } = await openProject();
    const id = ws.getState().windows[0].id;
    ws.updateWindow(id, { terminalKind: "claude" });
    await vi.advanceTimersByTimeAsync(1000);
    bridge.calls.length = 0;
    let renders = 0;
    ws.subscribe(() => renders++);
    const before = ws.getState();
    for (let i = 0; i < 5; i++) {
      ws.updateWindow(id, { terminalKind: "claude" });
      ws.updateWindow(id, { terminalKind: "claude", x: before.windows[0].x });
      ws.updateWindow("no-such-window", { terminalKind: "codex" });
      await vi.advanceTimersByTimeAsync(2000);
    }
    expect([renders, ws.getState() === before, bridge.argsOf("save_canvas_state")]).toEqual([0, true, []]);
    ws.updateWindow(id, { terminalKind: "claude", resumeSessionId: "c-1" });
    await vi.advanceTimersByTimeAsync(1000);
    expect(renders).toBe(1);
    expect(bridge.argsOf("save_canvas_state")).toHaveLength(1);
  });

  it("never saves while the project path is empty", async () => {
    const bridge = fakeBridge();
    const ws = makeWorkspace(bridge);
    await ws.spawnTerminal(0, 0);
    ws.moveWindow(ws.getState().windows[0].id, 5, 5);
    ws.openFileWindow("/x/y.md");
    ws.setView({ x: 0, y: 0, scale: 2 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(bridge.argsOf("save_canvas_state")).toEqual([]);
  });

  it("waits for a running restore and then writes the restored layout under the new path", async () => {
    const load = deferred<string>();
    const { ws, bridge } = await openProject({
      load_canvas_state: ({ projectPath }) => (projectPath === "/q" ? load.promise : null),
    });
    ws.setProjectPath("/q");
    ws.setView({ x: 9, y: 9, scale: 1 });
    await vi.advanceTimersByTimeAsync(2000);
    expect(bridge.argsOf("save_canvas_state")).toEqual([]);
    load.resolve(JSON.stringify({ windows: [{ type: "file", path: "/q/b.md", z: 3 }] }));
    await settle();
    await vi.advanceTimersByTimeAsync(500);
    const saves = bridge.argsOf("save_canvas_state");
    expect(saves).toHaveLength(1);
    expect(saves[0].projectPath).toBe("/q");
    expect(JSON.parse(saves[0].state as string).windows).toEqual([
      { type: "file", name: "b.md", path: "/q/b.md", x: 160, y: 160, width: 520, height: 360, z: 3 },
    ]);
  });

  it("saves the current windows under a new path that has no stored layout", async () => {
    const { ws, bridge } = await openProject();
    ws.setProjectPath("/other");
    await settle();
    await vi.advanceTimersByTimeAsync(500);
    const saves = bridge.argsOf("save_canvas_state");
    expect(saves.map((s) => s.projectPath)).toEqual(["/other"]);
    expect(JSON.parse(saves[0].state as string).windows).toHaveLength(1);
  });

  it("warns when a save fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { ws } = await openProject({ save_canvas_state: () => Promise.reject("disk full") });
    ws.setView({ x: 1, y: 1, scale: 1 });
    await vi.advanceTimersByTimeAsync(500);
    expect(warn).toHaveBeenCalledWith("save state failed", "disk full");
  });
});
