import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { isAgentKind } from "../agents/agentKinds";
import { AgentStates, type AgentState, type ClaudeProcessSession } from "../agents/agentState";
import { notificationContent, shouldNotify } from "../agents/notificationPolicy";
import { loadNotificationsEnabled, saveNotificationsEnabled } from "../agents/notificationSetting";
import { closeNotification, onNotificationClicked, showNotification } from "../bridge/notifications";
import { overlaps, screenRect, type Area } from "../canvas/visibleArea";
import { BellScanner } from "../terminal/bellScanner";
import { KittyParts, parseNotificationEscape } from "../terminal/notificationEscapes";
import { observeOutput, readRecentOutput } from "../terminal/outputPipeline";
import type { TerminalRecord, WorkspaceState } from "../workspace/types";
import type { Workspace } from "../workspace/workspace";

export interface AgentStatesView {
  states: ReadonlyMap<string, AgentState>;
  /** The user typed into the window. */
  noteInput: (windowId: string) => void;
  /** Claude's record of the window's process, as agent tracking reads it. */
  noteClaudeRecord: (windowId: string, record: ClaudeProcessSession | null) => void;
  notificationsOn: boolean;
  setNotificationsOn: (on: boolean) => void;
}

const storage = () => (typeof localStorage !== "undefined" ? localStorage : null);

function appFocused(): boolean {
  return document.hasFocus() && document.visibilityState === "visible";
}

/**
 * The agent state of every terminal window, kept from the output as it arrives, and the
 * desktop notifications it calls for. `visibleArea` is the canvas's visible area (null before
 * layout); `reveal` brings a window into view with keyboard focus.
 */
export function useAgentStates(
  workspace: Workspace,
  state: WorkspaceState,
  visibleArea: () => Area | null,
  reveal: (windowId: string) => void,
): AgentStatesView {
  const [notificationsOn, setOn] = useState(() => loadNotificationsEnabled(storage()));
  const latest = useRef({ notificationsOn, visibleArea, reveal });
  latest.current = { notificationsOn, visibleArea, reveal };
  const notified = useRef(new Set<string>());

  const [store] = useState(() => {
    const terminal = (id: string) =>
      workspace.getState().windows.find((w): w is TerminalRecord => w.id === id && w.type === "terminal");
    const onScreen = (id: string) => {
      const win = terminal(id);
      const area = latest.current.visibleArea();
      if (!win || !area) return false;
      const box = screenRect(win, workspace.getState().view);
      return overlaps(box, { x: area.left, y: area.top, width: area.width, height: area.height });
    };
    let failureLogged = false;
    const states: AgentStates = new AgentStates({
      now: () => Date.now(),
      setTimer: (callback, ms) => setTimeout(callback, ms),
      clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      isAgent: (id) => isAgentKind(terminal(id)?.terminalKind),
      isLookedAt: (id) => appFocused() && workspace.getState().activeId === id && onScreen(id),
      onChange: (id, _from, to, message) => {
        const win = terminal(id);
        const moment = { to, enabled: latest.current.notificationsOn, appFocused: appFocused(), windowVisible: onScreen(id) };
        if (!win || !shouldNotify(moment)) return;
        const content = notificationContent({
          agentKind: win.terminalKind,
          windowName: win.name,
          to,
          message,
          recentOutput: readRecentOutput(win.sessionId, 5).text,
        });
        notified.current.add(id);
        showNotification(id, content.title, content.body).catch((error) => {
          // The states still show; one line says why nothing pops up.
          if (!failureLogged) console.warn("desktop notifications unavailable:", error);
          failureLogged = true;
        });
      },
    });
    return states;
  });

  useEffect(() => {
    const scanners = new Map<string, BellScanner>();
    const stopOutput = observeOutput((sessionId, data) => {
      const win = workspace.getState().windows.find((w) => w.type === "terminal" && w.sessionId === sessionId);
      if (!win) {
        scanners.delete(sessionId);
        return;
      }
      let scanner = scanners.get(sessionId);
      if (!scanner) {
        const parts = new KittyParts();
        scanner = new BellScanner((payload) => {
          const signal = parseNotificationEscape(payload, parts);
          if (signal) store.note(win.id, signal);
        });
        scanners.set(sessionId, scanner);
      }
      const bell = scanner.scan(data);
      store.note(win.id, { kind: "output", bell });
    });
    const stopClicks = onNotificationClicked((id) => {
      notified.current.delete(id);
      latest.current.reveal(id);
    });
    return () => {
      stopOutput();
      stopClicks();
    };
  }, [store, workspace]);

  // The window the user turns to: its finished turn is seen, its notification no longer needed.
  const active = state.activeId;
  useEffect(() => {
    if (!active) return;
    store.seen(active);
    if (notified.current.delete(active)) closeNotification(active).catch(() => {});
  }, [store, active]);

  useEffect(() => {
    store.retain(state.windows.map((w) => w.id));
  }, [store, state.windows]);

  const setNotificationsOn = (on: boolean) => {
    saveNotificationsEnabled(storage(), on);
    setOn(on);
  };
  const states = useSyncExternalStore(store.subscribe, store.getSnapshot);
  // Stable, so that whoever passes records on subscribes once.
  const [noteClaudeRecord] = useState(
    () => (id: string, record: ClaudeProcessSession | null) => store.note(id, { kind: "claude", record }),
  );
  return {
    states,
    noteInput: (id) => store.note(id, { kind: "input" }),
    noteClaudeRecord,
    notificationsOn,
    setNotificationsOn,
  };
}
