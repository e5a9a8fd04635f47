import { invoke } from "../bridge";

declare global {
  interface Window {
    __addLog?: (message: string) => void;
    /** Verbose logging is on (the core was started with ORVANE_LOG=debug). */
    __logVerbose?: boolean;
  }
}

type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
type Defer = (flush: () => void) => void;

// The core writes "[FRONTEND] " + message; lines queued in one turn of the event loop go out in
// one call whose later lines carry that prefix themselves, so standard output reads exactly as
// if each line had been sent alone. With verbose logging, terminal output logs a line per chunk:
// one command per line would cost a bridge round trip per chunk, so lines wait for the next frame.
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

/** Lines go out at most once a frame. */
const FRAME_MS = 16;

export function installAddLog(): void {
  window.__addLog = makeAddLog(invoke, (flush) => setTimeout(flush, FRAME_MS));
  invoke("get_log_level", {}).then(
    (level) => (window.__logVerbose = level === "debug"),
    () => {},
  );
}
