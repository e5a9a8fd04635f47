import { useEffect, useState, useSyncExternalStore } from "react";
import { AttentionStore, type Attention } from "../terminal/attention";
import { observeOutput } from "../terminal/outputPipeline";
import type { WorkspaceState } from "../workspace/types";
import type { Workspace } from "../workspace/workspace";

function activeSessionId({ windows, activeId }: WorkspaceState): string | null {
  const active = windows.find((w) => w.id === activeId);
  return active?.type === "terminal" ? active.sessionId : null;
}

/** Which terminal sessions need the user, kept from the output as it arrives. */
export function useAttention(workspace: Workspace, state: WorkspaceState): ReadonlyMap<string, Attention> {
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

  return useSyncExternalStore(store.subscribe, store.getSnapshot);
}
