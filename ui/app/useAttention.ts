import { useEffect, useState, useSyncExternalStore } from "react";
import { AttentionStore, type Attention } from "../terminal/attention";
import { observeOutput } from "../terminal/outputPipeline";
import type { WorkspaceState } from "../workspace/types";
import type { Workspace } from "../workspace/workspace";

function activeSessionId({ windows, activeId }: WorkspaceState): string | null {
  const active = windows.find((w) => w.id === activeId);
  return active?.type === "terminal" ? active.sessionId : null;
}

export interface AttentionMarks {
  /** Session id → what it needs the user for. */
  marks: ReadonlyMap<string, Attention>;
  /** The user committed a line in the window (by window id). */
  noteInput: (windowId: string) => void;
}

/** Which terminal sessions need the user, kept from the output as it arrives. */
export function useAttention(workspace: Workspace, state: WorkspaceState): AttentionMarks {
  const [store] = useState(() => new AttentionStore());

  useEffect(
    () =>
      observeOutput((sessionId, data) =>
        store.noteOutput(sessionId, data, activeSessionId(workspace.getState()) === sessionId),
      ),
    [store, workspace],
  );

  const active = activeSessionId(state);
  useEffect(() => {
    if (active) store.clear(active);
  }, [store, active]);

  useEffect(() => {
    store.retain(state.windows.flatMap((w) => (w.type === "terminal" ? [w.sessionId] : [])));
  }, [store, state.windows]);

  const marks = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const noteInput = (windowId: string) => {
    const win = workspace.getState().windows.find((w) => w.id === windowId);
    if (win?.type === "terminal") store.noteInput(win.sessionId);
  };
  return { marks, noteInput };
}
