import type { AgentState } from "../agents/agentState";
import type { Attention } from "../terminal/attention";
import type { WindowRecord } from "../workspace/types";

export interface SessionItem {
  id: string;
  name: string;
  active: boolean;
  /** Whether the terminal needs the user (page-only, by session id). */
  attention: Attention | null;
  /** The agent's state, when an agent runs in the window (page-only, by window id). */
  agentState: AgentState | null;
  /** Whether the terminal's shell has ended by itself. */
  ended: boolean;
}

/** The terminal windows, in window-list order; file windows are not sessions. */
export function sessionItems(
  windows: readonly WindowRecord[],
  activeId: string | null,
  attention: ReadonlyMap<string, Attention> = new Map(),
  agentStates: ReadonlyMap<string, AgentState> = new Map(),
): SessionItem[] {
  return windows.flatMap((w) =>
    w.type === "terminal"
      ? [
          {
            id: w.id,
            name: w.name,
            active: w.id === activeId,
            attention: attention.get(w.sessionId) ?? null,
            agentState: agentStates.get(w.id) ?? null,
            ended: w.exitCode !== undefined,
          },
        ]
      : [],
  );
}
