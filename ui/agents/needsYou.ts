// The windows waiting for the user, for the top bar's counter and its shortcut.
import type { AgentState } from "./agentState";

interface Window {
  id: string;
}

export function needsYouCount(states: ReadonlyMap<string, AgentState>): number {
  let count = 0;
  for (const state of states.values()) if (state === "needs you") count += 1;
  return count;
}

/** The next waiting window after the active one, in window order, wrapping; null when none waits. */
export function nextNeedingWindow(
  windows: readonly Window[],
  states: ReadonlyMap<string, AgentState>,
  activeId: string | null,
): string | null {
  const start = windows.findIndex((w) => w.id === activeId);
  for (let step = 1; step <= windows.length; step++) {
    const win = windows[(start + step + windows.length) % windows.length];
    if (states.get(win.id) === "needs you") return win.id;
  }
  return null;
}
