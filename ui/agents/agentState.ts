// What each agent in a terminal window is doing, for the user who is elsewhere: working,
// needs you (it asks a question or for a permission), done (it finished a turn nobody has
// looked at yet) or idle. Sources, most trusted first: Claude's process record, the
// notification escapes any program may print, the bell, and output activity. Framework-free:
// the clock, the timer and what the page knows of its windows come in as dependencies.

export type AgentState = "working" | "needs you" | "done" | "idle";

/** Quiet after working, with no needs-you signal, that counts as a finished turn. */
export const QUIET_MS = 3000;

/** The core command that answers with Claude's process record for a process (pid, startTime). */
export const CLAUDE_SESSION_COMMAND = "get_claude_process_session";

/** Claude's record of one running process, as the core returns it. */
export interface ClaudeProcessSession {
  session_id: string;
  cwd: string;
  status: string;
  updated_at: number | string;
}

/** Claude's status as a state; null when the status is not one it writes. */
export function claudeState(status: unknown, previous: AgentState): AgentState | null {
  if (status === "busy") return "working";
  if (status === "waiting") return "needs you";
  // Idle after a turn is a finished turn; idle otherwise (a fresh start) is just idle.
  if (status === "idle") return previous === "working" || previous === "done" ? "done" : "idle";
  return null;
}

export type AgentSignal =
  /** A chunk of output; `bell` when it rang the bell. */
  | { kind: "output"; bell: boolean }
  /** A notification escape's text. */
  | { kind: "notify"; text: string }
  /** A progress escape (OSC 9;4): a shown bar means working. */
  | { kind: "progress"; active: boolean }
  /** The user typed into the window. */
  | { kind: "input" }
  /** Claude's record for the window's process, null when it has none (any more). */
  | { kind: "claude"; record: ClaudeProcessSession | null };

export interface AgentStateDeps {
  now: () => number;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  /** Whether a known agent runs in the window. */
  isAgent: (windowId: string) => boolean;
  /** The user is looking at the window: a turn it finishes there is seen at once. */
  isLookedAt: (windowId: string) => boolean;
  /** A window changed state; `message` is the program's own notification text, if it sent one. */
  onChange?: (windowId: string, from: AgentState, to: AgentState, message: string | null) => void;
}

interface Entry {
  state: AgentState;
  lastOutputAt: number;
  /** The user typed since the last turn ended: output now is the agent at work again. */
  armed: boolean;
  /** The program's notification text for the current turn. */
  message: string | null;
  /** It printed notification escapes: tracked as an agent whatever it is. */
  escapes: boolean;
  /** Claude's record speaks for it; activity and escapes no longer move its state. */
  claude: boolean;
  claudeUpdatedAt: unknown;
}

export class AgentStates {
  private readonly entries = new Map<string, Entry>();
  /** Window id → state, agents only; replaced on every change so views can compare snapshots. */
  private states: ReadonlyMap<string, AgentState> = new Map();
  private readonly listeners = new Set<() => void>();
  private timer: unknown = null;
  private timerDue = Infinity;

  constructor(private readonly deps: AgentStateDeps) {}

  getSnapshot = (): ReadonlyMap<string, AgentState> => this.states;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** The program's notification text for the window's current turn, if it sent one. */
  message(windowId: string): string | null {
    return this.entries.get(windowId)?.message ?? null;
  }

  note(windowId: string, signal: AgentSignal): void {
    const entry = this.entry(windowId);
    switch (signal.kind) {
      case "input":
        entry.armed = true;
        if (entry.state === "done") this.set(windowId, entry, "idle");
        return;
      case "claude":
        return this.noteClaude(windowId, entry, signal.record);
      case "notify":
        entry.escapes = true;
        entry.message = signal.text;
        if (!entry.claude) this.set(windowId, entry, "needs you");
        return;
      case "progress":
        entry.escapes = true;
        if (!signal.active || entry.claude) return;
        entry.lastOutputAt = this.deps.now();
        this.set(windowId, entry, "working");
        return;
      case "output":
        return this.noteOutput(windowId, entry, signal.bell);
    }
  }

  /** The user looked at the window: a finished turn is seen. */
  seen(windowId: string): void {
    const entry = this.entries.get(windowId);
    if (entry?.state === "done") this.set(windowId, entry, "idle");
  }

  /** Forgets windows that are gone. */
  retain(windowIds: readonly string[]): void {
    const kept = new Set(windowIds);
    let changed = false;
    for (const id of [...this.entries.keys()]) {
      if (kept.has(id)) continue;
      this.entries.delete(id);
      changed = true;
    }
    if (changed) this.publish();
  }

  private entry(windowId: string): Entry {
    let entry = this.entries.get(windowId);
    if (!entry) {
      entry = { state: "idle", lastOutputAt: 0, armed: false, message: null, escapes: false, claude: false, claudeUpdatedAt: null };
      this.entries.set(windowId, entry);
    }
    return entry;
  }

  private noteOutput(windowId: string, entry: Entry, bell: boolean): void {
    if (entry.claude || !(entry.escapes || this.deps.isAgent(windowId))) return;
    entry.lastOutputAt = this.deps.now();
    if (bell) this.set(windowId, entry, "needs you");
    // A finished or waiting agent redraws its screen now and then; only after the user typed
    // does its output mean a new turn.
    else if (entry.state === "working" || entry.armed) this.set(windowId, entry, "working");
  }

  private noteClaude(windowId: string, entry: Entry, record: ClaudeProcessSession | null): void {
    if (record === null) {
      entry.claude = false;
      entry.claudeUpdatedAt = null;
      return;
    }
    // The record is read again only when it was written again.
    if (entry.claude && record.updated_at === entry.claudeUpdatedAt) return;
    entry.claude = true;
    entry.claudeUpdatedAt = record.updated_at;
    const to = claudeState(record.status, entry.state);
    if (to) this.set(windowId, entry, to);
  }

  private set(windowId: string, entry: Entry, requested: AgentState): void {
    const to = requested === "done" && this.deps.isLookedAt(windowId) ? "idle" : requested;
    const from = entry.state;
    if (to === "working") this.schedule(entry.lastOutputAt + QUIET_MS);
    if (to === from) return;
    if (to === "working") entry.message = null;
    if (to === "needs you" || to === "done") entry.armed = false;
    entry.state = to;
    this.publish();
    this.deps.onChange?.(windowId, from, to, entry.message);
  }

  private publish(): void {
    const next = new Map<string, AgentState>();
    for (const [id, entry] of this.entries) {
      if (entry.escapes || entry.claude || entry.state !== "idle" || this.deps.isAgent(id)) next.set(id, entry.state);
    }
    this.states = next;
    for (const listener of [...this.listeners]) listener();
  }

  /** One timer for the earliest quiet deadline; none while nothing works. */
  private schedule(due: number): void {
    if (this.timer !== null && this.timerDue <= due) return;
    if (this.timer !== null) this.deps.clearTimer(this.timer);
    this.timerDue = due;
    this.timer = this.deps.setTimer(() => this.endQuietTurns(), Math.max(0, due - this.deps.now()));
  }

  private endQuietTurns(): void {
    this.timer = null;
    this.timerDue = Infinity;
    const now = this.deps.now();
    let next = Infinity;
    for (const [id, entry] of this.entries) {
      if (entry.state !== "working" || entry.claude) continue;
      const due = entry.lastOutputAt + QUIET_MS;
      if (due <= now) this.set(id, entry, "done");
      else next = Math.min(next, due);
    }
    if (next !== Infinity) this.schedule(next);
  }
}
