// Which terminal sessions need the user: one rang the bell, or printed something, while its
// window was not the active one. Kept in the page only; activating the window clears it.
// Until the user first gives a session a line, what it prints is its start-up (a shell's prompt,
// a restored agent drawing itself) and nothing the user waits for, so it marks nothing.
import { BellScanner } from "./bellScanner";

export type Attention = "bell" | "output";

export class AttentionStore {
  /** Session id → state; replaced on every change so views can compare snapshots. */
  private states: ReadonlyMap<string, Attention> = new Map();
  /** Every session's scanner sees all its output, so escape sequences are tracked while active too. */
  private readonly scanners = new Map<string, BellScanner>();
  private readonly listeners = new Set<() => void>();
  /** Sessions the user has typed a line into. */
  private readonly started = new Set<string>();

  getSnapshot = (): ReadonlyMap<string, Attention> => this.states;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** One chunk of a session's raw output; `active` tells whether its window is the active one. */
  noteOutput(sessionId: string, data: string, active: boolean): void {
    let scanner = this.scanners.get(sessionId);
    if (!scanner) this.scanners.set(sessionId, (scanner = new BellScanner()));
    const rang = scanner.scan(data);
    if (active || data === "" || !this.started.has(sessionId)) return;
    const current = this.states.get(sessionId);
    const next = rang ? "bell" : (current ?? "output");
    if (next !== current) this.change((states) => states.set(sessionId, next));
  }

  /** The user committed a line in the session: its start-up is over. */
  noteInput(sessionId: string): void {
    this.started.add(sessionId);
  }

  /** The session's window became active. */
  clear(sessionId: string): void {
    if (this.states.has(sessionId)) this.change((states) => states.delete(sessionId));
  }

  /** Forgets sessions that no window shows any more. */
  retain(sessionIds: readonly string[]): void {
    const kept = new Set(sessionIds);
    for (const id of this.scanners.keys()) if (!kept.has(id)) this.scanners.delete(id);
    for (const id of this.started) if (!kept.has(id)) this.started.delete(id);
    if ([...this.states.keys()].some((id) => !kept.has(id))) {
      this.change((states) => {
        for (const id of states.keys()) if (!kept.has(id)) states.delete(id);
      });
    }
  }

  private change(edit: (states: Map<string, Attention>) => void): void {
    const next = new Map(this.states);
    edit(next);
    this.states = next;
    for (const listener of [...this.listeners]) listener();
  }
}
