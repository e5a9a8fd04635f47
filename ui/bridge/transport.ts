// The page's side of the window shell: commands go out through a WebKit message handler
// with reply; events come in as batches the page pulls through the shell's handler, one pull
// at a time. Replies and batches arrive as JSON text, which keeps the key order the core built.
// The shell gives only the app's own page, in its top frame, the `orvaneBridge` object that
// posts to both handlers; messages without it are refused.

type Batch = [string, unknown][];
type RawListener = (payload: unknown) => void;

interface Bridge {
  command(message: unknown): Promise<unknown>;
  shell(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    orvaneBridge?: Bridge;
  }
}

const listeners = new Map<string, Set<RawListener>>();

/** Longest wait for the gate: a page that draws no frames (hidden window) still gets output. */
const GATE_TIMEOUT_MS = 100;

/** Asked before each event is handed on: a promise to wait for first, or null to go on. */
export type DeliveryGate = (name: string, payload: unknown) => Promise<void> | null;
let deliveryGate: DeliveryGate | null = null;

/**
 * Sets what decides when the page takes each event. The page asks for a batch only once the
 * one before the current one is taken, so waiting here slows a flood of output down at its source.
 */
export function setDeliveryGate(gate: DeliveryGate | null): void {
  deliveryGate = gate;
}

function dispatch([name, payload]: [string, unknown]): void {
  const set = listeners.get(name);
  if (!set) return;
  for (const listener of [...set]) {
    try {
      listener(payload);
    } catch (error) {
      console.error("event listener failed", name, error);
    }
  }
}

function waitAtMost(wait: Promise<void>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    void wait.then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

/** Hands on the events from `start`, in order; a promise when the gate made it wait. */
function deliverFrom(events: Batch, start: number): Promise<void> | undefined {
  for (let index = start; index < events.length; index++) {
    const wait = deliveryGate?.(events[index][0], events[index][1]);
    if (wait) {
      return waitAtMost(wait, GATE_TIMEOUT_MS).then(() => {
        dispatch(events[index]);
        return deliverFrom(events, index + 1);
      });
    }
    dispatch(events[index]);
  }
  return undefined;
}

/** Hands on one batch's events; a promise when the gate made it wait. */
export function deliver(batch: string): Promise<void> | undefined {
  return deliverFrom(JSON.parse(batch) as Batch, 0);
}

function bridge(): Bridge {
  const found = typeof window !== "undefined" ? window.orvaneBridge : undefined;
  if (!found) throw "the window shell is not available";
  return found;
}

/** A reply's JSON text as its value. */
async function parsedReply(reply: Promise<unknown>): Promise<unknown> {
  const text = await reply;
  return typeof text === "string" ? JSON.parse(text) : text;
}

/** A reply that rejects with the plain message string, whatever WebKit rejected it with. */
async function plainFailure(reply: () => Promise<unknown>): Promise<unknown> {
  try {
    return await parsedReply(reply());
  } catch (error) {
    throw typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
  }
}

/** Sends a command to the core; rejects with the core's plain message string. */
export function postCommand(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  return plainFailure(() => bridge().command({ cmd, args }));
}

/** Messages for the window shell itself (window drag, links, shortcuts); never commands. Rejects with plain text. */
export function postShellMessage(message: Record<string, unknown>): Promise<unknown> {
  return plainFailure(() => bridge().shell(message));
}

/**
 * Pulls event batches from the window shell for the life of the page. While a batch waits to
 * be taken in (its terminals are busy), the next one is already asked for, so that it is here
 * the moment this one is done: the page holds at most two batches, and a flood of output is
 * still paced by the page. Stops when the shell refuses (a page outside the app).
 */
export async function pullEvents(): Promise<void> {
  // Async, so that a missing shell is a refusal like any other.
  const pull = async () => bridge().shell({ op: "events" });
  let next = pull();
  for (;;) {
    let batch: unknown;
    try {
      batch = await next;
    } catch (error) {
      console.error("event channel closed", error);
      return;
    }
    const taking = typeof batch === "string" ? deliver(batch) : undefined;
    next = pull();
    // Awaited only once this batch is taken in; a refusal meanwhile is not "unhandled".
    next.catch(() => {});
    if (taking) await taking;
  }
}

if (typeof window !== "undefined" && window.orvaneBridge) void pullEvents();

export function addRawListener(name: string, listener: RawListener): () => void {
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(listener);
  return () => {
    set!.delete(listener);
  };
}
