// The page's side of the window shell: commands go out through a WebKit message handler
// with reply; events come in as batches handed to `__orvaneDeliver`.

type Batch = [string, unknown][];
type RawListener = (payload: unknown) => void;

interface ReplyHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ReplyHandler | undefined> };
    __orvaneDeliver?: (batch: string) => Promise<void> | undefined;
  }
}

const listeners = new Map<string, Set<RawListener>>();

/** Longest wait for the gate: a page that draws no frames (hidden window) still gets output. */
const GATE_TIMEOUT_MS = 100;
let deliveryGate: (() => Promise<void>) | null = null;

/**
 * Sets what the page waits for before it takes the next batch of events. The core keeps one
 * batch in flight, so waiting here slows a flood of output down at its source.
 */
export function setDeliveryGate(gate: (() => Promise<void>) | null): void {
  deliveryGate = gate;
}

function deliver(batch: string): Promise<void> | undefined {
  const events = JSON.parse(batch) as Batch;
  for (const [name, payload] of events) {
    const set = listeners.get(name);
    if (!set) continue;
    for (const listener of [...set]) {
      try {
        listener(payload);
      } catch (error) {
        console.error("event listener failed", name, error);
      }
    }
  }
  if (!deliveryGate) return undefined;
  return Promise.race([deliveryGate(), new Promise<void>((resolve) => setTimeout(resolve, GATE_TIMEOUT_MS))]);
}

if (typeof window !== "undefined") window.__orvaneDeliver = deliver;

function handler(name: string): ReplyHandler {
  const found = typeof window !== "undefined" ? window.webkit?.messageHandlers?.[name] : undefined;
  if (!found) throw "the window shell is not available";
  return found;
}

/** Sends a command to the core; rejects with the core's plain message string. */
export async function postCommand(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  try {
    return await handler("orvane").postMessage({ cmd, args });
  } catch (error) {
    throw typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  }
}

/** Messages for the window shell itself (window drag, link opening); never commands. */
export function postShellMessage(message: Record<string, unknown>): Promise<unknown> {
  return handler("orvaneShell").postMessage(message);
}

export function addRawListener(name: string, listener: RawListener): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(listener);
  return () => {
    set!.delete(listener);
  };
}
