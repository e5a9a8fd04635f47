import { invoke } from "../bridge";

declare global {
  interface Window {
    __addLog?: (message: string) => void;
  }
}

type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
type Defer = (flush: () => void) => void;

// The core writes "[FRONTEND] " + message; lines queued in one turn of the event loop go out in
// one call whose later lines carry that prefix themselves, so standard output reads exactly as
// if each line had been sent alone. Terminal output logs a line per chunk: one command per line
// would cost a bridge round trip per chunk.
const LINE_PREFIX = "\n[FRONTEND] ";

/** Makes the page-wide log function; failures are ignored. */
export function makeAddLog(send: Invoke, defer: Defer): (message: string) => void {
  let queued: string[] = [];
  const flush = () => {
    const message = queued.join(LINE_PREFIX);
    queued = [];
    send("log_frontend", { message }).catch(() => {});
  };
  return (message: string) => {
    if (queued.push(message) === 1) defer(flush);
  };
}

export function installAddLog(): void {
  window.__addLog = makeAddLog(invoke, (flush) => setTimeout(flush, 0));
}
