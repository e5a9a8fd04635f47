import { AgentTracker } from "../agents/agentTracker";
import { outputPosition, readOutputSince } from "../terminal/outputPipeline";
import type { WorkspaceDeps } from "../workspace/workspace";
import { Workspace } from "../workspace/workspace";

/**
 * The workspace with agent tracking attached: the tracker reads and updates the workspace's
 * windows, and hears of every restore.
 */
export function createAppModel(deps: WorkspaceDeps): { workspace: Workspace; tracker: AgentTracker } {
  let tracker: AgentTracker | null = null;
  const workspace = new Workspace({ ...deps, restoredWindows: (windows) => tracker?.restoredWindows(windows) });
  tracker = new AgentTracker({
    invoke: deps.invoke,
    now: deps.now,
    setInterval: (callback, ms) => setInterval(callback, ms),
    clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    outputPosition,
    readOutputSince,
    windows: () => workspace.getState().windows,
    projectPath: () => workspace.getState().projectPath,
    updateWindow: workspace.updateWindow,
  });
  return { workspace, tracker };
}
