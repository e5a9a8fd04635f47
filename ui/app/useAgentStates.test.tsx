// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QUIET_MS } from "../agents/agentState";
import { deliver } from "../bridge/transport";
import type { WorkspaceState } from "../workspace/types";
import type { Workspace } from "../workspace/workspace";
import { useAgentStates, type AgentStatesView } from "./useAgentStates";

const output = vi.hoisted(() => ({ observer: null as null | ((sessionId: string, data: string) => void), recent: "" }));
vi.mock("../terminal/outputPipeline", () => ({
  observeOutput: (observer: (sessionId: string, data: string) => void) => {
    output.observer = observer;
    return () => (output.observer = null);
  },
  readRecentOutput: () => ({ text: output.recent }),
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const terminal = (id: string, x: number) => ({
  type: "terminal" as const,
  id,
  name: `win ${id}`,
  sessionId: `s-${id}`,
  terminalKind: "claude",
  x,
  y: 0,
  width: 400,
  height: 300,
  z: 1,
});
// w1 on screen, w2 far off to the right.
const state: WorkspaceState = {
  view: { x: 0, y: 0, scale: 1 },
  windows: [terminal("w1", 0), terminal("w2", 5000)],
  activeId: "w1",
  projectPath: "/p",
  expandedFolders: [],
};
const workspace = { getState: () => state } as unknown as Workspace;
const area = { left: 0, top: 0, width: 1000, height: 800 };

let root: Root;
let view: AgentStatesView;
let shellMessages: Record<string, unknown>[];
const reveal = vi.fn();

function Harness() {
  view = useAgentStates(workspace, state, () => area, reveal);
  return null;
}

/** The user started a turn in the window, it printed, then went quiet or rang. */
async function turn(id: string, data: string, end: "quiet" | "bell") {
  await act(async () => {
    view.noteInput(id);
    output.observer!(`s-${id}`, data);
    if (end === "bell") output.observer!(`s-${id}`, "\x07");
    else vi.advanceTimersByTime(QUIET_MS);
  });
}

const shown = () => shellMessages.filter((m) => m.op === "notify.show");

beforeEach(() => {
  vi.useFakeTimers();
  shellMessages = [];
  window.orvaneBridge = {
    command: async () => "null",
    shell: async (message) => {
      shellMessages.push(message as Record<string, unknown>);
      return "null";
    },
  };
  localStorage.clear();
  reveal.mockReset();
  output.recent = "";
  root = createRoot(document.body.appendChild(document.createElement("div")));
  act(() => root.render(<Harness />));
});

afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.orvaneBridge;
});

describe("agent states and desktop notifications", () => {
  it("tells of a window off screen, replacing its notification, with the program's text or the last line", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    output.recent = "editing files\n  All 3 tests pass  \n\n";
    await turn("w2", "work", "quiet");
    expect(view.states.get("w2")).toBe("done");
    await turn("w2", "\x1b]9;Allow Bash(rm -rf build)?\x07", "bell");
    expect(shown()).toEqual([
      { op: "notify.show", key: "w2", title: "Claude · win w2", body: "All 3 tests pass" },
      { op: "notify.show", key: "w2", title: "Claude · win w2", body: "Allow Bash(rm -rf build)?" },
    ]);
  });

  it("tells nothing for the window in view while the app has the focus, but does once the app is in the background", async () => {
    const focus = vi.spyOn(document, "hasFocus").mockReturnValue(true);
    await turn("w1", "work", "bell");
    expect(view.states.get("w1")).toBe("needs you");
    expect(shown()).toEqual([]);
    focus.mockReturnValue(false);
    await turn("w1", "more", "bell");
    expect(shown().map((m) => m.key)).toEqual(["w1"]);
  });

  it("tells nothing with the switch off, and remembers it", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    act(() => view.setNotificationsOn(false));
    await turn("w2", "work", "bell");
    expect(view.states.get("w2")).toBe("needs you");
    expect(shown()).toEqual([]);
    expect(localStorage.getItem("orvane.notifications")).toBe("off");
  });

  it("a click on a notification brings its window into view with focus", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    await turn("w2", "work", "bell");
    await act(async () => void deliver(JSON.stringify([["shell:notification-clicked", { key: "w2" }]])));
    expect(reveal).toHaveBeenCalledWith("w2");
  });

  it("without a notification service the states still show and one line is logged", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    window.orvaneBridge!.shell = async () => Promise.reject("no desktop notification service on the session bus");
    await turn("w2", "work", "bell");
    await turn("w2", "again", "bell");
    expect(view.states.get("w2")).toBe("needs you");
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
