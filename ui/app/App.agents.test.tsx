// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it, vi } from "vitest";
import type { TerminalWindowProps } from "../terminal/TerminalWindow";
import App from "./App";
import { settle } from "../workspace/fakeBridge";

const bridge = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
  dataHandler: null as null | ((event: { payload: { id: string; data: string } }) => void),
  sessions: 0,
}));
vi.mock("../bridge", () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    bridge.calls.push({ cmd, args });
    if (cmd === "list_saved_projects") return [{ path: "/w/app", name: "app", last_used: 3 }];
    if (cmd === "load_canvas_state")
      return JSON.stringify({ version: 1, windows: [{ type: "terminal", name: "old", terminalKind: "codex", resumeSessionId: "t-1" }] });
    if (cmd === "create_session") return { id: `session-${++bridge.sessions}` };
    if (cmd === "get_codex_threads_after") return [{ session_id: "t-1" }, { session_id: "t-2" }];
    if (cmd === "check_agent_conversation") return { resumable: true };
    if (cmd === "get_session_agent") return { pgid: 1, processes: [], agent: null };
    return null;
  },
  listen: async (event: string, handler: typeof bridge.dataHandler) => {
    if (event === "terminal:data") bridge.dataHandler = handler;
    return () => {};
  },
}));
// The windows as the canvas draws them: their props, by window name.
const windows = vi.hoisted(() => new Map<string, TerminalWindowProps>());
vi.mock("../terminal/TerminalWindow", () => ({
  default: (props: TerminalWindowProps) => {
    windows.set(props.win.name, props);
    return <div className="terminal-window">{props.win.name}</div>;
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

it("tracks agents from typed lines, marks windows that need the user, and stops on unmount", async () => {
  vi.useFakeTimers();
  vi.spyOn(console, "log").mockImplementation(() => {});
  const host = document.body.appendChild(document.createElement("div"));
  const root = createRoot(host);
  await act(async () => {
    root.render(<App />);
    await settle();
  });
  await act(async () => {
    host.querySelector<HTMLElement>(".project-item")!.click();
    await settle();
  });
  await act(async () => {
    host.querySelector<HTMLElement>(".topbar .btn.primary")!.click();
    await settle();
  });
  const lookups = () => bridge.calls.filter((c) => c.cmd === "get_codex_threads_after").map((c) => c.args);

  // The restore checked and typed the saved resume line, and its thread counts as claimed.
  expect(bridge.calls.filter((c) => c.cmd === "check_agent_conversation").map((c) => c.args)).toEqual([
    { kind: "codex", projectPath: "/w/app", sessionId: "t-1" },
  ]);
  expect(bridge.calls.filter((c) => c.cmd === "write_session").map((c) => c.args)).toEqual([{ id: "session-1", data: "codex resume t-1\r" }]);
  await act(async () => windows.get("old")!.onCommand(windows.get("old")!.win.id, "codex"));
  expect(windows.get("old")!.win.terminalKind).toBe("codex");
  await act(() => vi.advanceTimersByTimeAsync(1500));
  expect(lookups()).toEqual([{ cwd: "/w/app", minTsMs: expect.any(Number), limit: 50 }]);
  expect(windows.get("old")!.win.resumeSessionId).toBe("t-2");

  // Output and a bell from the agent's window, which is not active: its row shows the agent's state.
  const marks = () =>
    [...host.querySelectorAll(".session-row")].map((row) => row.querySelector(".attention-dot, .agent-badge")?.className ?? "");
  await act(async () => bridge.dataHandler!({ payload: { id: "session-1", data: "working" } }));
  await act(async () => bridge.dataHandler!({ payload: { id: "session-2", data: "$ " } }));
  expect(marks()).toEqual(["agent-badge agent-working", ""]);
  await act(async () => bridge.dataHandler!({ payload: { id: "session-1", data: "\x1b]0;title\x07" } }));
  expect(marks()).toEqual(["agent-badge agent-working", ""]);
  expect(host.querySelector(".needs-you-counter")).toBeNull();
  await act(async () => bridge.dataHandler!({ payload: { id: "session-1", data: "\x07" } }));
  expect(marks()).toEqual(["agent-badge agent-needs-you", ""]);
  expect(windows.get("old")!.agentState).toBe("needs you");
  expect(windows.get("old")!.attention).toBe("bell");
  expect(host.querySelector(".needs-you-counter")?.textContent).toBe("1 needs you");
  // The counter brings the waiting window forward; it still waits for an answer.
  await act(async () => host.querySelector<HTMLElement>(".needs-you-counter")!.click());
  expect(windows.get("old")!.active).toBe(true);
  expect(marks()).toEqual(["agent-badge agent-needs-you", ""]);
  expect(windows.get("old")!.attention).toBeNull();

  act(() => root.unmount());
  await act(async () => windows.get("old")!.onCommand(windows.get("old")!.win.id, "codex"));
  await vi.advanceTimersByTimeAsync(1500 * 3);
  expect(lookups()).toHaveLength(1);
});
