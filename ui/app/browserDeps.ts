import { invoke } from "../bridge";
import { forgetSessionOutput } from "../terminal/outputPipeline";
import type { WorkspaceDeps } from "../workspace/workspace";

/** The workspace's real surroundings in the page: the core bridge, clock, timers, UUIDs and terminal output. */
export function browserWorkspaceDeps(): WorkspaceDeps {
  return {
    invoke,
    now: () => Date.now(),
    setTimer: (callback, ms) => window.setTimeout(callback, ms),
    clearTimer: (handle) => window.clearTimeout(handle as number),
    uuid: () => crypto.randomUUID(),
    log: (message) => window.__addLog?.(message),
    sessionClosed: forgetSessionOutput,
  };
}
