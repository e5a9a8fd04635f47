// The page's single path for terminal output: one "terminal:data" listener feeds the
// per-session output log and each window's emulator. A display frame writes what arrived
// since the last one in one write; from then on each parsed write hands the emulator what
// arrived meanwhile, a full buffer goes in behind the writes still being parsed, and output on
// its way when the emulator caught up goes in as it arrives, so a flood runs at the emulator's
// own speed. A short piece of output for a window that has written nothing for a while (a
// key's echo) is written at once: waiting for a frame to write it, and then for the next to
// draw it, put a frame more between a key and its character. The emulator parses in short
// time slices of its own and yields between them, so drawing and keys still get their turn.
// All tables are page-wide, shared by every terminal window.
import { listen as bridgeListen } from "../bridge";
import { setDeliveryGate } from "../bridge/transport";
import { CappedText } from "./cappedText";
import { OutputLog, type HeldLog, type RecentOutput } from "./outputLog";

/** The most output kept per session while it waits to be written. */
export const OUTPUT_CAP = 200000;

/** What the pipeline needs of an emulator. */
export interface OutputTarget {
  /** `done` runs once the emulator has taken the text in. */
  write(data: string, done?: () => void): void;
}

interface TerminalDataPayload {
  id: string;
  data: string;
}

interface RegistryEntry {
  term: OutputTarget;
  /** Output received and not yet written, newest OUTPUT_CAP characters. */
  buffer: CappedText;
  raf: number | null;
  paused: boolean;
  /** Writes handed to the emulator that it has not finished taking in. */
  writing: number;
  /** When the last write was handed over (or the window registered). */
  lastWriteAt: number;
  /** Output the gate let in that has not arrived yet. */
  letIn: boolean;
  /**
   * The emulator took in all it had while more output was on its way through the gate: that
   * output is written as soon as it is in, not a frame later.
   */
  followOn: boolean;
}

type Listen = (
  event: string,
  handler: (event: { payload: TerminalDataPayload }) => void,
) => Promise<() => void>;

/** Seams for tests: the event subscription, the display-frame scheduler and the clock. */
export interface OutputPipelineHooks {
  listen: Listen;
  requestFrame: (callback: () => void) => number;
  cancelFrame: (handle: number) => void;
  now: () => number;
}

const defaultHooks: OutputPipelineHooks = {
  listen: (event, handler) => bridgeListen<TerminalDataPayload>(event, handler),
  requestFrame: (callback) => window.requestAnimationFrame(() => callback()),
  cancelFrame: (handle) => window.cancelAnimationFrame(handle),
  now: () => performance.now(),
};

/**
 * A window that has written nothing for this long writes a new piece of output of at most
 * IDLE_WRITE_CHARS at once. A busy one writes every frame, so its output still goes in one write
 * per frame; the start of a burst after a pause (a program printing a screenful every so often)
 * waits for the frame too, so that the burst is not cut into two writes.
 */
export const IDLE_WRITE_MS = 50;
export const IDLE_WRITE_CHARS = 1024;

/**
 * Writes a shown window's emulator may be behind by before its output is held back. The emulator
 * parses in time slices of its own, and within a slice only what it already holds: output let in
 * meanwhile is handed on only after the slice. With fewer writes held a flood's slices ended
 * early, each followed by the wait for the emulator's next turn.
 */
export const MAX_WRITES_BEHIND = 6;

let hooks: OutputPipelineHooks = defaultHooks;
const registry = new Map<string, RegistryEntry>();
/** Output for sessions without an emulator yet (or any more). */
const pendingOutput = new Map<string, CappedText>();
const outputLog = new OutputLog();
/**
 * Sessions closed by the page, whose late output (still in flight when the shell was hung up)
 * is dropped. Only the newest are remembered: output for a closed session stops soon after.
 */
const closedSessions = new Set<string>();
const CLOSED_SESSIONS_KEPT = 1024;
/** Output waiting for room in its shown window. */
let roomWaiters: { sessionId: string; length: number; resolve: () => void }[] = [];
/** Page code that watches every session's raw output as it arrives. */
const outputObservers = new Set<(sessionId: string, data: string) => void>();
/** Page code that keeps something per session and lets it go with the session's log. */
const forgetObservers = new Set<(sessionId: string) => void>();
let listenerRequested = false;
let unsubscribe: (() => void) | null = null;

/**
 * The per-chunk log and console lines cost a bridge message and a string each, many times a
 * second per busy terminal: they are written only when verbose logging is on.
 */
function verbose(): boolean {
  return typeof window !== "undefined" && window.__logVerbose === true;
}

function debugLog(message: string): void {
  window.__addLog?.(message);
}

function handleTerminalData({ id, data }: TerminalDataPayload): void {
  const debug = verbose();
  if (debug) debugLog(`IPC_RECV ${id.slice(0, 5)} len=${data.length}`);
  if (closedSessions.has(id)) return;
  outputLog.append(id, data);
  for (const observe of outputObservers) observe(id, data);
  const entry = registry.get(id);
  if (!entry) {
    if (debug) console.log(`[IPC] Received data for non-existent terminal ${id}`);
    let pending = pendingOutput.get(id);
    if (!pending) pendingOutput.set(id, (pending = new CappedText(OUTPUT_CAP)));
    pending.append(data);
    return;
  }
  // The total is the buffer's length with this chunk, before the oldest text is dropped.
  const total = entry.buffer.length + data.length;
  entry.buffer.append(data);
  if (debug) console.log(`[IPC] Terminal ${id} buffered ${data.length} bytes (total ${total})`);
  entry.letIn = false;
  if (entry.followOn) {
    entry.followOn = false;
    // After the rest of what the gate let in with this event, so that it goes in one write.
    queueMicrotask(() => writeBuffer(id, entry));
    return;
  }
  const quiet = entry.raf === null && entry.writing === 0 && hooks.now() - entry.lastWriteAt >= IDLE_WRITE_MS;
  if (quiet && entry.buffer.length <= IDLE_WRITE_CHARS) writeBuffer(id, entry);
  else scheduleFlush(id);
}

/**
 * Subscribes to "terminal:data" once per page. The flag is set before subscribing, so a
 * second caller, even during the first subscription, returns at once. A failed
 * subscription is not retried.
 */
export async function ensureOutputListener(): Promise<void> {
  if (listenerRequested) return;
  listenerRequested = true;
  setDeliveryGate(waitForOutputRoom);
  unsubscribe = await hooks.listen("terminal:data", (event) => handleTerminalData(event.payload));
}

/** Requests one frame that writes the session's buffer, unless one is already due. */
export function scheduleFlush(sessionId: string): void {
  const entry = registry.get(sessionId);
  if (!entry || entry.raf !== null || entry.paused) return;
  entry.raf = hooks.requestFrame(() => {
    entry.raf = null;
    writeBuffer(sessionId, entry);
  });
}

/**
 * Hands the session's buffer to its emulator. Once the emulator has parsed it, what arrived
 * meanwhile is written at once: waiting for the next frame would leave the emulator idle for
 * the rest of this one.
 */
function writeBuffer(sessionId: string, entry: RegistryEntry): void {
  if (entry.buffer.length === 0 || entry.paused || registry.get(sessionId) !== entry) return;
  const text = entry.buffer.take();
  if (verbose()) debugLog(`FLUSH ${sessionId.slice(0, 5)} wrote ${text.length} chars`);
  entry.writing += 1;
  entry.lastWriteAt = hooks.now();
  entry.term.write(text, () => {
    entry.writing -= 1;
    writeBuffer(sessionId, entry);
    if (entry.writing === 0 && entry.letIn) entry.followOn = true;
    notifyRoom();
  });
  notifyRoom();
}

/**
 * True when the session's window can take `length` more characters without dropping any:
 * a held window (or a session without one) always can; a shown one needs the room in its
 * buffer and an emulator that keeps up.
 */
function hasRoom(sessionId: string, length: number): boolean {
  const entry = registry.get(sessionId);
  if (!entry || entry.paused) return true;
  if (entry.writing > MAX_WRITES_BEHIND) return false;
  return entry.buffer.length === 0 || entry.buffer.length + length <= OUTPUT_CAP;
}

function notifyRoom(): void {
  if (roomWaiters.length === 0) return;
  roomWaiters = roomWaiters.filter((waiter) => {
    if (!hasRoom(waiter.sessionId, waiter.length)) return true;
    const entry = registry.get(waiter.sessionId);
    if (entry) entry.letIn = true;
    waiter.resolve();
    return false;
  });
}

/**
 * Makes room for `length` characters by handing a full buffer to an emulator that is still
 * parsing earlier writes, behind by fewer than the most: it parses all it holds in one go, so
 * output it does not hold yet would have to wait for the next turn of the page.
 */
function handOverFullBuffer(sessionId: string, length: number): boolean {
  const entry = registry.get(sessionId);
  if (!entry || entry.writing === 0 || entry.writing > MAX_WRITES_BEHIND) return false;
  writeBuffer(sessionId, entry);
  return hasRoom(sessionId, length);
}

/**
 * The event channel's gate: output for a shown window waits until the window has room for it,
 * so a flood of output is slowed down at its source instead of being dropped here. Held
 * windows are not waited for; they keep only their newest output.
 */
export function waitForOutputRoom(event: string, payload: unknown): Promise<void> | null {
  if (event !== "terminal:data") return null;
  const { id, data } = payload as TerminalDataPayload;
  if (hasRoom(id, data.length) || handOverFullBuffer(id, data.length)) return null;
  return new Promise((resolve) => roomWaiters.push({ sessionId: id, length: data.length, resolve }));
}

/** Starts output for a window's emulator, including what arrived before it existed. */
export function registerTerminalOutput(sessionId: string, term: OutputTarget): void {
  const previous = registry.get(sessionId);
  if (previous?.raf != null) hooks.cancelFrame(previous.raf);
  const pending = pendingOutput.get(sessionId);
  pendingOutput.delete(sessionId);
  registry.set(sessionId, {
    term,
    buffer: pending ?? new CappedText(OUTPUT_CAP),
    raf: null,
    paused: false,
    writing: 0,
    lastWriteAt: hooks.now(),
    letIn: false,
    followOn: false,
  });
  if (pending) scheduleFlush(sessionId);
}

/**
 * Text of the page's own for a session's emulator (not program output: it stays out of the log
 * and the observers), written after whatever output came before it.
 */
export function writeAfterOutput(sessionId: string, text: string): void {
  if (closedSessions.has(sessionId)) return;
  const entry = registry.get(sessionId);
  if (entry) {
    entry.buffer.append(text);
    scheduleFlush(sessionId);
    return;
  }
  let pending = pendingOutput.get(sessionId);
  if (!pending) pendingOutput.set(sessionId, (pending = new CappedText(OUTPUT_CAP)));
  pending.append(text);
}

/** Stops output for a window; its unwritten buffer is dropped, the log is kept. */
export function unregisterTerminalOutput(sessionId: string): void {
  const entry = registry.get(sessionId);
  if (!entry) return;
  if (entry.raf !== null) hooks.cancelFrame(entry.raf);
  registry.delete(sessionId);
  notifyRoom();
}

/**
 * Frees everything the page holds for a session whose window was closed: its emulator entry,
 * unwritten buffer, pending output and log. Output that still arrives for it is dropped.
 */
export function forgetSessionOutput(sessionId: string): void {
  unregisterTerminalOutput(sessionId);
  pendingOutput.delete(sessionId);
  outputLog.remove(sessionId);
  closedSessions.delete(sessionId);
  closedSessions.add(sessionId);
  if (closedSessions.size > CLOSED_SESSIONS_KEPT) closedSessions.delete(closedSessions.values().next().value!);
  for (const observe of forgetObservers) observe(sessionId);
}

/** Calls `observer` with each session whose output the page forgets; returns the removal. */
export function observeForgotten(observer: (sessionId: string) => void): () => void {
  forgetObservers.add(observer);
  return () => forgetObservers.delete(observer);
}

/** The sessions with logged output. */
export function loggedSessions(): string[] {
  return outputLog.sessions();
}

/**
 * A session's logged output: its lines and tail, then the output not yet made into lines.
 * Nothing is converted here, on the page's thread.
 */
export function heldOutput(sessionId: string): HeldLog {
  return outputLog.held(sessionId);
}

/** Holds (or releases) a registered window's output; releasing writes what was held. */
export function setOutputPaused(sessionId: string, paused: boolean): void {
  const entry = registry.get(sessionId);
  if (!entry) return;
  entry.paused = paused;
  if (!paused) scheduleFlush(sessionId);
  notifyRoom();
}

/** Calls `observer` with every session's raw output as it arrives; returns the removal. */
export function observeOutput(observer: (sessionId: string, data: string) => void): () => void {
  outputObservers.add(observer);
  return () => outputObservers.delete(observer);
}

/** The last complete plain-text lines of a session's output (default 50, at least 1). */
export function readRecentOutput(sessionId: string, count?: number): RecentOutput {
  return outputLog.recent(sessionId, count);
}

/** How far a session's output has come, in complete lines: a mark for `readOutputSince`. */
export function outputPosition(sessionId: string): number {
  return outputLog.position(sessionId);
}

/** The complete plain-text lines of a session's output after `position`, at most the last `count`. */
export function readOutputSince(sessionId: string, position: number, count: number): RecentOutput {
  return outputLog.since(sessionId, position, count);
}

/** Test-only: replaces the subscription and frame scheduler. */
export function setOutputPipelineHooks(overrides: Partial<OutputPipelineHooks>): void {
  hooks = { ...hooks, ...overrides };
}

/** Test-only: forgets every table and the listener, and restores the real hooks. */
export function resetOutputPipeline(): void {
  for (const entry of registry.values()) if (entry.raf !== null) hooks.cancelFrame(entry.raf);
  registry.clear();
  pendingOutput.clear();
  outputLog.clear();
  closedSessions.clear();
  unsubscribe?.();
  unsubscribe = null;
  roomWaiters = [];
  outputObservers.clear();
  forgetObservers.clear();
  setDeliveryGate(null);
  listenerRequested = false;
  hooks = defaultHooks;
}
