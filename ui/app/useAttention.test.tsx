// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeBridge, makeWorkspace, settle } from "../workspace/fakeBridge";
import type { Workspace } from "../workspace/workspace";
import { useAttention, type AttentionMarks } from "./useAttention";

const pipeline = vi.hoisted(() => ({ observer: null as null | ((sessionId: string, data: string) => void) }));
vi.mock("../terminal/outputPipeline", () => ({
  observeOutput: (observer: (sessionId: string, data: string) => void) => {
    pipeline.observer = observer;
    return () => (pipeline.observer = null);
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
let ws: Workspace;
let latest: AttentionMarks;

function Harness() {
  latest = useAttention(ws, ws.getState());
  return null;
}

beforeEach(async () => {
  // A restored project: its windows' ids are not their sessions' ids.
  const stored = { version: 1, projectPath: "/p", lastUsed: 1, windows: [{ type: "terminal" }, { type: "terminal" }] };
  ws = makeWorkspace(fakeBridge({ load_canvas_state: () => JSON.stringify(stored) }));
  ws.setProjectPath("/p");
  await settle();
  ws.focusWindow("uuid-2");
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  act(() => root.render(<Harness />));
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const output = (sessionId: string, data: string) => act(() => pipeline.observer!(sessionId, data));

describe("attention marks in the app", () => {
  it("restores windows whose ids are not their sessions'", () => {
    expect(ws.getState().windows.map((w) => [w.id, w.type === "terminal" && w.sessionId])).toEqual([
      ["uuid-1", "session-1"],
      ["uuid-2", "session-2"],
    ]);
  });

  it("marks nothing for a window's start-up, then marks output once the user typed a line in it", () => {
    output("session-1", "user@host:~$ ");
    expect(latest.marks.size).toBe(0);
    act(() => latest.noteInput("uuid-1"));
    output("session-1", "done\r\n");
    expect([...latest.marks]).toEqual([["session-1", "output"]]);
  });

  it("ignores lines for windows that are not terminals or not there", () => {
    act(() => latest.noteInput("nowhere"));
    output("session-1", "x");
    expect(latest.marks.size).toBe(0);
  });
});
