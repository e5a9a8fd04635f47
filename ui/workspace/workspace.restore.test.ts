import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBridge, makeWorkspace, settle } from "./fakeBridge";
import type { WindowRecord } from "./types";
import type { Workspace } from "./workspace";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function storedDoc(windows: unknown[], extra: Record<string, unknown> = {}): string {
  return JSON.stringify({ version: 1, projectPath: "/p", lastUsed: 1, windows, ...extra });
}

/** Opens "/p" whose stored text is `text`, and waits for the restore to finish. */
async function openWith(text: string | null) {
  const bridge = fakeBridge({ load_canvas_state: () => text });
  const restored: (readonly WindowRecord[])[] = [];
  const ws = makeWorkspace(bridge, (w) => restored.push(w));
  ws.setProjectPath("/p");
  await settle();
  return { ws, bridge, restored };
}

/** The parts of a record that come from the stored entry. */
function layoutOf(w: WindowRecord) {
  const { id: _id, ...rest } = w;
  return rest;
}

describe("restoring a stored layout", () => {
  it("restores a Changes window with its geometry, and at most one", async () => {
    const { ws } = await openWith(
      storedDoc([
        { type: "changes", name: "Changes", x: 5, y: 6, width: 700, height: 400, z: 3 },
        { type: "changes", x: 50, y: 60 },
      ]),
    );
    expect(ws.getState().windows.map(layoutOf)).toEqual([{ type: "changes", name: "Changes", x: 5, y: 6, width: 700, height: 400, z: 3 }]);
  });

  it.each([
    [
      "defaults for missing geometry and names",
      [{ type: "terminal" }, { type: "file", path: "/p/docs/readme.md" }],
      [
        { type: "terminal", sessionId: "session-1", name: "Terminal", x: 160, y: 160, width: 520, height: 320, z: 11 },
        { type: "file", path: "/p/docs/readme.md", fileKind: "text", fileMime: "text/plain", name: "readme.md", x: 160, y: 160, width: 520, height: 360, z: 12 },
      ],
    ],
    [
      "null values and empty names take the defaults",
      [
        { type: "terminal", name: "", x: null, y: null, width: null, height: null, z: null },
        { type: "file", path: "/p/clip.mov", name: "" },
      ],
      [
        { type: "terminal", sessionId: "session-1", name: "Terminal", x: 160, y: 160, width: 520, height: 320, z: 11 },
        { type: "file", path: "/p/clip.mov", fileKind: "video", fileMime: "video/quicktime", name: "clip.mov", x: 160, y: 160, width: 520, height: 360, z: 12 },
      ],
    ],
    [
      "0 is kept",
      [{ type: "terminal", name: "zero", x: 0, y: 0, width: 0, height: 0, z: 0 }],
      [{ type: "terminal", sessionId: "session-1", name: "zero", x: 0, y: 0, width: 0, height: 0, z: 0 }],
    ],
    [
      "stored values, agent fields and negative geometry are kept",
      [
        { type: "terminal", name: "agent", x: -40, y: 9000, width: 700, height: 410, z: 30, terminalKind: "claude", resumeSessionId: "c-1" },
        { type: "file", name: "Blob", path: "/p/a.bin", x: 1, y: 2, width: 3, height: 4, z: 31 },
      ],
      [
        { type: "terminal", sessionId: "session-1", name: "agent", x: -40, y: 9000, width: 700, height: 410, z: 30, terminalKind: "claude", resumeSessionId: "c-1" },
        { type: "file", path: "/p/a.bin", fileKind: "unknown", fileMime: undefined, name: "Blob", x: 1, y: 2, width: 3, height: 4, z: 31 },
      ],
    ],
    [
      "unknown entries and file entries without a path are dropped",
      [null, 7, "terminal", { type: "browser" }, { type: "file" }, { type: "file", path: "" }, { name: "no type" }, { type: "terminal", name: "kept" }],
      [{ type: "terminal", sessionId: "session-1", name: "kept", x: 160, y: 160, width: 520, height: 320, z: 11 }],
    ],
  ])("%s", async (_, entries, expected) => {
    const { ws } = await openWith(storedDoc(entries));
    expect(ws.getState().windows.map(layoutOf)).toEqual(expected.map((e) => expect.objectContaining(e)));
    expect(ws.getState().windows).toHaveLength(expected.length);
  });

  it("gives restored windows fresh ids and new sessions, in entry order, in the project folder", async () => {
    const { ws, bridge } = await openWith(storedDoc([{ type: "terminal", name: "a" }, { type: "terminal", name: "b" }]));
    expect(bridge.argsOf("create_session")).toEqual([
      { shell: null, cwd: "/p" },
      { shell: null, cwd: "/p" },
    ]);
    const windows = ws.getState().windows;
    expect(windows.map((w) => [w.name, w.id, w.type === "terminal" && w.sessionId])).toEqual([
      ["a", "uuid-1", "session-1"],
      ["b", "uuid-2", "session-2"],
    ]);
  });

  it("keeps the saved order when the shells come up in another order, each window with its own shell", async () => {
    const sessions = [deferred<{ id: string }>(), deferred<{ id: string }>(), deferred<{ id: string }>()];
    let asked = 0;
    const bridge = fakeBridge({
      load_canvas_state: () => storedDoc([{ type: "terminal", name: "a" }, { type: "file", path: "/p/x.md" }, { type: "terminal", name: "b" }, { type: "terminal", name: "c" }]),
      create_session: () => sessions[asked++].promise,
    });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/p");
    await settle();
    expect(asked).toBe(3);
    for (const [index, id] of [[2, "shell-c"], [0, "shell-a"], [1, "shell-b"]] as const) {
      sessions[index].resolve({ id });
      await settle();
    }
    const windows = ws.getState().windows;
    expect(windows.map((w) => [w.name, w.type === "terminal" ? w.sessionId : w.type])).toEqual([
      ["a", "shell-a"],
      ["x.md", "file"],
      ["b", "shell-b"],
      ["c", "shell-c"],
    ]);
    expect(windows.map((w) => w.id)).toEqual(["uuid-1", "uuid-2", "uuid-3", "uuid-4"]);
  });

  it("moves the z counter past stored values so a focus comes to the front", async () => {
    const { ws } = await openWith(
      storedDoc([16, 15, 17].map((z) => ({ type: "terminal", z }))),
    );
    expect(ws.getState().windows.map((w) => w.z)).toEqual([16, 15, 17]);
    const second = ws.getState().windows[1];
    ws.focusWindow(second.id);
    expect(ws.getState().windows[1].z).toBeGreaterThanOrEqual(18);
    expect(ws.getState().activeId).toBe(second.id);
  });

  it.each([
    ["a stored view", { transform: { x: -5, y: 12, scale: 0.5 } }, { x: -5, y: 12, scale: 0.5 }],
    ["no stored view", {}, { x: 80, y: 80, scale: 1 }],
  ])("applies %s", async (_, extra, view) => {
    const bridge = fakeBridge({ load_canvas_state: () => storedDoc([], extra) });
    const ws = makeWorkspace(bridge);
    ws.setView({ x: 300, y: 300, scale: 2 });
    ws.setProjectPath("/p");
    await settle();
    expect(ws.getState().view).toEqual(view);
  });

  it.each([
    ["the window at the saved place", { activeIndex: 1 }, "uuid-2"],
    ["the window at the saved place, counting skipped entries", { activeIndex: 3 }, "uuid-3"],
    ["none for a skipped entry's place", { activeIndex: 2 }, null],
    ["none for a place past the list", { activeIndex: 9 }, null],
    ["none without a saved place, whatever the old id says", { activeId: "old-window" }, null],
    ["none for a null place", { activeIndex: null, activeId: null }, null],
  ])("makes active %s", async (_, extra, expected) => {
    const entries = [{ type: "terminal" }, { type: "terminal" }, { type: "file" }, { type: "terminal" }];
    const { ws } = await openWith(storedDoc(entries, extra));
    expect(ws.getState().activeId).toBe(expected);
  });

  it.each([
    ["the restored active window", { activeIndex: 1 }, ["uuid-2"]],
    ["nothing without one", {}, []],
  ])("tells the opened-window listeners of %s", async (_, extra, expected) => {
    const bridge = fakeBridge({ load_canvas_state: () => storedDoc([{ type: "terminal" }, { type: "terminal" }], extra) });
    const ws = makeWorkspace(bridge);
    const opened: string[] = [];
    ws.onWindowOpened((id) => opened.push(id));
    ws.setProjectPath("/p");
    await settle();
    expect(opened).toEqual(expected);
  });

  it("tells the restored window list once it is on the canvas, before the shells have answered", async () => {
    const { ws, restored } = await openWith(storedDoc([{ type: "terminal" }]));
    expect(restored).toEqual([ws.getState().windows.map((w) => ({ ...w, sessionId: "" }))]);
  });

  it("puts the windows on the canvas while their shells start, each taking its shell as it answers", async () => {
    const sessions = [deferred<{ id: string }>(), deferred<{ id: string }>()];
    let asked = 0;
    const bridge = fakeBridge({
      load_canvas_state: () => storedDoc([{ type: "terminal", name: "a", terminalKind: "codex" }, { type: "terminal", name: "b" }]),
      create_session: () => sessions[asked++].promise,
    });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/p");
    await settle();
    const shells = () => ws.getState().windows.map((w) => w.type === "terminal" && w.sessionId);
    expect(shells()).toEqual(["", ""]);
    sessions[1].resolve({ id: "shell-b" });
    await settle();
    expect(shells()).toEqual(["", "shell-b"]);
    // Nothing is saved while shells are still starting.
    await vi.advanceTimersByTimeAsync(1000);
    expect(bridge.argsOf("save_canvas_state")).toEqual([]);
    expect(bridge.argsOf("write_session")).toEqual([]);
    sessions[0].resolve({ id: "shell-a" });
    await settle();
    expect(shells()).toEqual(["shell-a", "shell-b"]);
    // The agent line goes to the window's own shell once it has one.
    expect(bridge.argsOf("write_session")).toEqual([{ id: "shell-a", data: "codex\r" }]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(bridge.argsOf("save_canvas_state")).toHaveLength(1);
  });

  it("an empty windows array restores an empty canvas and spawns no first terminal", async () => {
    const bridge = fakeBridge({ load_canvas_state: () => storedDoc([]) });
    const ws = makeWorkspace(bridge);
    await ws.spawnTerminal(10, 10);
    ws.setProjectPath("/p");
    await settle();
    expect(ws.getState().windows).toEqual([]);
    expect(ws.getState().activeId).toBeNull();
    expect(bridge.argsOf("create_session")).toHaveLength(1);
  });

  it("closes the sessions of the terminal windows a restore replaces, and has their page output freed", async () => {
    const bridge = fakeBridge({ load_canvas_state: () => storedDoc([{ type: "terminal" }]) });
    const freed: string[] = [];
    const ws = makeWorkspace(bridge, undefined, undefined, (sessionId) => freed.push(sessionId));
    await ws.spawnTerminal(0, 0);
    await ws.spawnTerminal(0, 0);
    ws.openFileWindow("/p/a.md");
    ws.setProjectPath("/p");
    await settle();
    expect(bridge.argsOf("close_session")).toEqual([{ id: "session-1" }, { id: "session-2" }]);
    expect(freed).toEqual(["session-1", "session-2"]);
    expect(ws.getState().windows.map((w) => w.type === "terminal" && w.sessionId)).toEqual(["session-3"]);
  });
});

describe("restoring types agent commands into the new shells", () => {
  it.each([
    [{ terminalKind: "gemini", resumeSessionId: "X" }, "gemini --resume X\r"],
    [{ terminalKind: "claude", resumeSessionId: "X" }, "claude --resume X\r"],
    [{ terminalKind: "codex", resumeSessionId: "X" }, "codex resume X\r"],
    [{ terminalKind: "codex" }, "codex\r"],
    [{ terminalKind: "claude" }, "claude\r"],
    [{ terminalKind: "gemini" }, "gemini\r"],
  ])("%o types %j", async (agent, data) => {
    const { bridge } = await openWith(storedDoc([{ type: "terminal" }, { type: "terminal", ...agent }]));
    expect(bridge.argsOf("write_session")).toEqual([{ id: "session-2", data }]);
  });

  it.each([
    ["a command separator", "claude", "abc; touch ~/PWNED", "claude\r"],
    ["a command substitution", "codex", "$(touch ~/PWNED)", "codex\r"],
    ["a line break", "gemini", "x\ntouch ~/PWNED", "gemini\r"],
    ["129 characters", "claude", "a".repeat(129), "claude\r"],
  ])("a saved id with %s is refused: the bare name is typed, one line logged, the id dropped", async (_, kind, id, data) => {
    const bridge = fakeBridge({ load_canvas_state: () => storedDoc([{ type: "terminal", terminalKind: kind, resumeSessionId: id }]) });
    const log: string[] = [];
    const ws = makeWorkspace(bridge, undefined, (line) => log.push(line));
    ws.setProjectPath("/p");
    await settle();
    expect(bridge.argsOf("write_session")).toEqual([{ id: "session-1", data }]);
    expect(log).toEqual([`refused the saved ${kind} session id ${JSON.stringify(id)}: not safe to type, starting ${kind} afresh`]);
    expect(ws.getState().windows[0]).toMatchObject({ terminalKind: kind, resumeSessionId: undefined });
    expect(ws.buildStateDocument()).not.toContain("PWNED");
  });

  it.each([
    {
      name: "a resumable conversation is resumed and kept",
      verdict: () => ({ resumable: true }),
      data: "claude --resume c-1\r",
      kept: "c-1",
      log: [],
    },
    {
      name: "one the core no longer finds starts the bare agent, logged, the id dropped",
      verdict: () => ({ resumable: false, reason: "no transcript for this project" }),
      data: "claude\r",
      kept: undefined,
      log: ["the saved claude conversation c-1 cannot be resumed (no transcript for this project): starting claude afresh"],
    },
    {
      name: "a failed check still resumes, logged",
      verdict: () => Promise.reject("unknown command"),
      data: "claude --resume c-1\r",
      kept: "c-1",
      log: ["could not check the saved claude conversation c-1: resuming it anyway"],
    },
  ])("pre-flight: $name", async ({ verdict, data, kept, log }) => {
    const bridge = fakeBridge({
      load_canvas_state: () => storedDoc([{ type: "terminal", terminalKind: "claude", resumeSessionId: "c-1" }]),
      check_agent_conversation: verdict,
    });
    const lines: string[] = [];
    const restored: (readonly WindowRecord[])[] = [];
    const ws = makeWorkspace(bridge, (w) => restored.push(w), (line) => lines.push(line));
    ws.setProjectPath("/p");
    await settle();
    expect(bridge.argsOf("check_agent_conversation")).toEqual([{ kind: "claude", projectPath: "/p", sessionId: "c-1" }]);
    expect(bridge.argsOf("write_session")).toEqual([{ id: "session-1", data }]);
    expect(lines).toEqual(log);
    expect(restored[0][0]).toMatchObject({ terminalKind: "claude", resumeSessionId: kept });
  });

  it("pre-flight checks each saved id once, in the project being opened, and none for refused or missing ids", async () => {
    const bridge = fakeBridge({
      load_canvas_state: () =>
        storedDoc([
          { type: "terminal", terminalKind: "codex", resumeSessionId: "t-1" },
          { type: "terminal", terminalKind: "gemini", resumeSessionId: "$(x)" },
          { type: "terminal", terminalKind: "gemini" },
          { type: "terminal", terminalKind: "somebot", resumeSessionId: "s-1" },
          { type: "terminal", terminalKind: "gemini", resumeSessionId: "g-1" },
        ]),
      check_agent_conversation: ({ sessionId }) => ({ resumable: sessionId === "t-1" }),
    });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/p");
    await settle();
    expect(bridge.argsOf("check_agent_conversation")).toEqual([
      { kind: "codex", projectPath: "/p", sessionId: "t-1" },
      { kind: "gemini", projectPath: "/p", sessionId: "g-1" },
    ]);
    // Each shell gets its own line; the shells start together, so the lines may come in any order.
    expect(bridge.argsOf("write_session").map((a) => `${a.id} ${a.data}`).sort()).toEqual([
      "session-1 codex resume t-1\r",
      "session-2 gemini\r",
      "session-3 gemini\r",
      "session-5 gemini\r",
    ]);
  });

  it("a restore superseded during the pre-flight applies nothing", async () => {
    const answer = deferred<unknown>();
    const bridge = fakeBridge({
      load_canvas_state: () => storedDoc([{ type: "terminal", terminalKind: "codex", resumeSessionId: "t-1" }]),
      check_agent_conversation: () => answer.promise,
    });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/p");
    await settle();
    ws.setProjectPath("");
    answer.resolve({ resumable: true });
    await settle();
    expect(ws.getState().windows).toEqual([]);
    expect(bridge.argsOf("close_session")).toEqual([{ id: "session-1" }]);
  });

  it("types nothing for an agent kind that is none of the three", async () => {
    const { bridge, ws } = await openWith(storedDoc([{ type: "terminal", terminalKind: "somebot", resumeSessionId: "X" }]));
    expect(bridge.argsOf("write_session")).toEqual([]);
    expect(ws.getState().windows[0]).toMatchObject({ terminalKind: "somebot", resumeSessionId: "X" });
  });

  it("types nothing without a kind, and a failed write changes nothing", async () => {
    const bridge = fakeBridge({
      load_canvas_state: () => storedDoc([{ type: "terminal", resumeSessionId: "X" }, { type: "terminal", terminalKind: "claude" }]),
      write_session: () => Promise.reject("session gone"),
    });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/p");
    await settle();
    expect(bridge.argsOf("write_session")).toEqual([{ id: "session-2", data: "claude\r" }]);
    expect(ws.getState().windows).toHaveLength(2);
  });
});

describe("restores that apply nothing", () => {
  it.each([
    ["no stored state", null, false],
    ["empty text", "", false],
    ["a document without windows", '{"version":1}', false],
    ["text that is not JSON", "{oops", true],
  ])("%s keeps the windows and spawns the first terminal", async (_, text, warns) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { ws, bridge } = await openWith(text);
    expect(ws.getState().windows.map((w) => [w.name, w.x, w.y])).toEqual([["term-1", 160, 160]]);
    expect(bridge.argsOf("create_session")).toEqual([{ shell: null, cwd: "/p" }]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual(warns ? ["load state failed"] : []);
  });

  it.each([
    {
      name: "a newer project's layout replaced the windows: their late shells are closed",
      other: () => storedDoc([{ type: "file", path: "/b/x.md" }]),
      change: (ws: Workspace) => ws.setProjectPath("/b"),
      windows: [["x.md", "file"]],
      closed: [{ id: "session-b" }, { id: "session-a" }],
    },
    {
      name: "a newer project without a layout keeps the windows: they take their shells",
      other: () => null,
      change: (ws: Workspace) => ws.setProjectPath("/b"),
      windows: [["t1", "session-a"], ["t2", "session-b"]],
      closed: [],
    },
    {
      name: "a window closed before its shell answered: that shell is closed",
      other: () => null,
      change: (ws: Workspace) => ws.closeWindow("uuid-2"),
      windows: [["t1", "session-a"]],
      closed: [{ id: "session-b" }],
    },
  ])("shells answering after the windows are on the canvas: $name", async ({ other, change, windows, closed }) => {
    const sessions = [deferred<{ id: string }>(), deferred<{ id: string }>()];
    let asked = 0;
    const bridge = fakeBridge({
      load_canvas_state: ({ projectPath }) =>
        projectPath === "/a" ? storedDoc([{ type: "terminal", name: "t1" }, { type: "terminal", name: "t2" }]) : other(),
      create_session: () => sessions[asked++].promise,
    });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/a");
    await settle();
    // Both shells were asked for at once.
    expect(bridge.argsOf("create_session")).toEqual([
      { shell: null, cwd: "/a" },
      { shell: null, cwd: "/a" },
    ]);
    change(ws);
    await settle();
    sessions[1].resolve({ id: "session-b" });
    sessions[0].resolve({ id: "session-a" });
    await settle();
    expect(ws.getState().windows.map((w) => [w.name, w.type === "terminal" ? w.sessionId : w.type])).toEqual(windows);
    expect(bridge.argsOf("close_session")).toEqual(closed);
    // No first terminal either, since "/a" had a layout.
    expect(asked).toBe(2);
  });

  it("a restore superseded while loading applies nothing", async () => {
    const load = deferred<string>();
    const bridge = fakeBridge({
      load_canvas_state: ({ projectPath }) => (projectPath === "/a" ? load.promise : storedDoc([{ type: "file", path: "/b/x.md" }])),
    });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/a");
    ws.setProjectPath("/b");
    await settle();
    load.resolve(storedDoc([{ type: "terminal" }]));
    await settle();
    expect(ws.getState().windows.map((w) => w.name)).toEqual(["x.md"]);
    expect(bridge.argsOf("create_session")).toEqual([]);
  });

  it("a shell that cannot start leaves its window ended and the layout whole; Enter there starts a new one", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const log: string[] = [];
    let made = 0;
    const bridge = fakeBridge({
      load_canvas_state: () => storedDoc([{ type: "terminal" }, { type: "terminal", terminalKind: "claude" }, { type: "terminal" }]),
      create_session: () => (++made === 2 ? Promise.reject("no more terminals") : { id: `session-${made}` }),
    });
    const ws = makeWorkspace(bridge, undefined, (line) => log.push(line));
    ws.openFileWindow("/elsewhere/keep.txt");
    ws.setProjectPath("/p");
    await settle();
    expect(warn).toHaveBeenCalledWith("load state failed", "no more terminals");
    expect(log).toEqual(["could not start the shell of a restored window: no more terminals"]);
    const shells = () => ws.getState().windows.map((w) => w.type === "terminal" && [w.sessionId, w.exitCode]);
    expect(shells()).toEqual([["session-1", undefined], ["", -1], ["session-3", undefined]]);
    expect(bridge.argsOf("close_session")).toEqual([]);
    // The saved layout keeps the window and its agent.
    await vi.advanceTimersByTimeAsync(1000);
    expect(JSON.parse(String(bridge.argsOf("save_canvas_state")[0].state)).windows[1]).toMatchObject({ terminalKind: "claude" });
    await ws.restartShell(ws.getState().windows[1].id);
    expect(shells()[1]).toEqual(["session-4", undefined]);
    // There was no shell to close.
    expect(bridge.argsOf("close_session")).toEqual([]);
  });

  it("a failing load keeps the windows", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const bridge = fakeBridge({ load_canvas_state: () => Promise.reject("disk on fire") });
    const ws = makeWorkspace(bridge);
    ws.openFileWindow("/elsewhere/keep.txt");
    ws.setProjectPath("/p");
    await settle();
    expect(warn).toHaveBeenCalledWith("load state failed", "disk on fire");
    expect(ws.getState().windows.map((w) => w.name)).toEqual(["keep.txt", "term-2"]);
  });
});

describe("the first terminal", () => {
  it("is spawned at (160, 160) once per run", async () => {
    const bridge = fakeBridge();
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/a");
    await settle();
    ws.setProjectPath("/b");
    await settle();
    expect(ws.getState().windows.map((w) => [w.name, w.x, w.y])).toEqual([["term-1", 160, 160]]);
    expect(ws.getState().activeId).toBe("session-1");
  });

  it("never comes when the first project had a stored layout", async () => {
    const bridge = fakeBridge({ load_canvas_state: ({ projectPath }) => (projectPath === "/a" ? storedDoc([]) : null) });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/a");
    await settle();
    ws.setProjectPath("/b");
    await settle();
    expect(bridge.argsOf("create_session")).toEqual([]);
  });
});

describe("the tree's open folders", () => {
  it("come back with the layout, joined by folders opened while the restore ran, and go with a project change", async () => {
    const load = deferred<string>();
    const bridge = fakeBridge({ load_canvas_state: () => load.promise });
    const ws = makeWorkspace(bridge);
    ws.setProjectPath("/p");
    ws.setFolderExpanded("/p/docs", true);
    load.resolve(storedDoc([], { expandedFolders: ["/p/src", "/p/src/lib", "/p/docs"] }));
    await settle();
    expect(ws.getState().expandedFolders).toEqual(["/p/src", "/p/src/lib", "/p/docs"]);
    ws.setProjectPath("/q");
    expect(ws.getState().expandedFolders).toEqual([]);
  });

  it("are saved with the layout as they open and close; a layout saved without them opens none", async () => {
    const { ws, bridge } = await openWith(storedDoc([]));
    expect(ws.getState().expandedFolders).toEqual([]);
    ws.setFolderExpanded("/p/src", true);
    ws.setFolderExpanded("/p/src", true); // already open: nothing changes
    ws.setFolderExpanded("/p/logs", true);
    ws.setFolderExpanded("/p/src", false);
    await vi.advanceTimersByTimeAsync(500);
    const saved = bridge.argsOf("save_canvas_state");
    expect(saved).toHaveLength(1);
    expect(JSON.parse(saved[0].state as string).expandedFolders).toEqual(["/p/logs"]);
  });

  it("a file whose name is not UTF-8 keeps its exact bytes through a save and a restore", async () => {
    const { ws } = await openWith(storedDoc([{ type: "file", path: "/p/bad_\ufffd.txt", pathBase64: "L3AvYmFkX/8udHh0" }]));
    const [file] = ws.getState().windows;
    expect(file).toMatchObject({ type: "file", path: "/p/bad_\ufffd.txt", pathBase64: "L3AvYmFkX/8udHh0" });
    expect(JSON.parse(ws.buildStateDocument()).windows[0].pathBase64).toBe("L3AvYmFkX/8udHh0");
    // Another file that shows alike is another window; the same bytes focus the one open.
    ws.openFileWindow("/p/bad_\ufffd.txt", null, "L3AvYmFkX/4udHh0");
    ws.openFileWindow("/p/bad_\ufffd.txt", null, "L3AvYmFkX/8udHh0");
    expect(ws.getState().windows.map((w) => (w.type === "file" ? w.pathBase64 : ""))).toEqual(["L3AvYmFkX/8udHh0", "L3AvYmFkX/4udHh0"]);
    expect(ws.getState().activeId).toBe(file.id);
  });
});
