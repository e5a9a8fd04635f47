// Test support: a recorded stand-in for the core bridge and a workspace wired to it.
import type { Invoke, WindowRecord } from "./types";
import { Workspace } from "./workspace";

type Responder = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** Answers commands from `responders`; create_session hands out "session-1", "session-2"… */
export function fakeBridge(responders: Record<string, Responder> = {}) {
  const calls: Call[] = [];
  let sessions = 0;
  const defaults: Record<string, Responder> = {
    create_session: () => ({ id: `session-${++sessions}` }),
  };
  const invoke: Invoke = async (cmd, args = {}) => {
    calls.push({ cmd, args });
    const respond = responders[cmd] ?? defaults[cmd];
    return respond ? respond(args) : null;
  };
  const argsOf = (cmd: string) => calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  return { invoke, calls, argsOf };
}

export const NOW = 1700000000000;

/** A workspace over the fake bridge; timers are the (fakeable) global ones. */
export function makeWorkspace(
  bridge: { invoke: Invoke },
  restoredWindows?: (w: readonly WindowRecord[]) => void,
  log: (message: string) => void = () => {},
  sessionClosed: (sessionId: string) => void = () => {},
) {
  let uuids = 0;
  return new Workspace({
    invoke: bridge.invoke,
    now: () => NOW,
    setTimer: (callback, ms) => setTimeout(callback, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    uuid: () => `uuid-${++uuids}`,
    log,
    sessionClosed,
    restoredWindows,
  });
}

/** A promise to be settled by the test, for commands that must stay pending. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** Lets every queued promise continuation run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 50; i++) await Promise.resolve();
}
