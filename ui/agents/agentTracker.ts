// Learns which coding agent runs in each terminal window and the agent's own session id, so
// that a restored canvas can resume every conversation. Framework-free: the page's clock,
// timers, bridge, output log and workspace come in as dependencies.
import type { Invoke, TerminalRecord, WindowPatch, WindowRecord } from "../workspace/types";
import { isSafeAgentId, type AgentKind } from "./agentKinds";
import { bannerKind, commandAgentKind, looksLikeClaude, looksLikeCodex, printedSessionId } from "./outputPatterns";

export const BANNER_SCAN_MS = 2000;
export const SESSION_POLL_MS = 1500;
const BANNER_SCAN_LINES = 120;
const SESSION_SCAN_LINES = 200;
const CODEX_THREAD_LIMIT = 50;
const STATUS_COMMAND = "/status\r";

export interface AgentTrackerDeps {
  invoke: Invoke;
  now: () => number;
  setInterval: (callback: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
  /** The last complete plain-text lines of a session's output, joined with LF. */
  readRecentOutput: (sessionId: string, count: number) => { text: string };
  /** Read at the moment of use: the current window list and project path ("" with none open). */
  windows: () => readonly WindowRecord[];
  projectPath: () => string;
  updateWindow: (id: string, patch: WindowPatch) => void;
}

/** One search for a window's agent session id. */
interface PendingAgent {
  kind: AgentKind;
  /** When the agent command was submitted, ms since 1970. */
  startedAt: number;
  /** The user typed into the window after submitting the command: "/status" would join their text. */
  userTyped: boolean;
}

interface CodexThread {
  session_id?: unknown;
}

export class AgentTracker {
  /** Window id → search; a Map keeps insertion order, and set() on a present key keeps its place. */
  private readonly pendingAgents = new Map<string, PendingAgent>();
  private claimedCodexThreads = new Set<string>();
  private readonly codexStatusRequested = new Set<string>();
  private readonly claudeStatusRequested = new Set<string>();
  /** A pass is waiting for the core; ticks meanwhile are skipped so passes never overlap. */
  private polling = false;

  constructor(private readonly deps: AgentTrackerDeps) {}

  /** Installs both periodic handlers; the returned function removes them. */
  start(): () => void {
    const banners = this.deps.setInterval(() => this.detectAgentBanners(), BANNER_SCAN_MS);
    const sessions = this.deps.setInterval(() => void this.pollAgentSessions(), SESSION_POLL_MS);
    return () => {
      this.deps.clearInterval(banners);
      this.deps.clearInterval(sessions);
    };
  }

  /** A line the user submitted in a terminal window; an agent command starts a new search. */
  handleTypedCommand = (windowId: string, line: string): void => {
    const kind = commandAgentKind(line);
    if (!kind) return;
    this.deps.updateWindow(windowId, { terminalKind: kind });
    this.pendingAgents.set(windowId, { kind, startedAt: this.deps.now(), userTyped: false });
    // "/status" may be typed once per search, and this is a new one.
    this.codexStatusRequested.delete(windowId);
    this.claudeStatusRequested.delete(windowId);
  };

  /** The user typed into the window after its last submitted line. */
  handleTyping = (windowId: string): void => {
    const entry = this.pendingAgents.get(windowId);
    if (entry) entry.userTyped = true;
  };

  /** After a restore, only the restored windows' Codex threads count as taken. */
  restoredWindows = (windows: readonly WindowRecord[]): void => {
    this.claimedCodexThreads = new Set(
      windows.flatMap((w) => (w.type === "terminal" && w.terminalKind === "codex" && w.resumeSessionId ? [w.resumeSessionId] : [])),
    );
  };

  /** Tags windows by the agent banners in their output, until an id is known or a search runs. */
  detectAgentBanners(): void {
    for (const w of this.deps.windows()) {
      if (w.type !== "terminal" || (w.terminalKind && w.resumeSessionId) || this.pendingAgents.has(w.id)) continue;
      const kind = bannerKind(this.deps.readRecentOutput(w.sessionId, BANNER_SCAN_LINES).text);
      if (kind) this.deps.updateWindow(w.id, { terminalKind: kind });
    }
  }

  /** One pass over the pending searches, oldest command first, one core reply at a time. */
  async pollAgentSessions(): Promise<void> {
    if (this.polling || this.pendingAgents.size === 0) return;
    this.polling = true;
    try {
      for (const windowId of [...this.pendingAgents.keys()]) {
        // A search replaced during the pass is handled as it is now; one resolved is gone.
        const entry = this.pendingAgents.get(windowId);
        if (entry) await this.pollOne(windowId, entry);
      }
    } finally {
      this.polling = false;
    }
  }

  private async pollOne(windowId: string, entry: PendingAgent): Promise<void> {
    if (entry.kind !== "gemini" && this.scanOutput(windowId, entry)) return;
    const found = await this.lookUp(entry);
    // The user may have started another search in the window while the core answered.
    if (this.pendingAgents.get(windowId) !== entry) return;
    const id = entry.kind === "codex" ? this.claimCodexThread(found) : typeof found === "string" ? found : null;
    if (id === null || !isSafeAgentId(id)) return;
    this.resolve(windowId, id);
  }

  /**
   * Looks for an id the agent printed, and asks a Codex or Claude window for its status panel
   * once per search. True when the id was found.
   */
  private scanOutput(windowId: string, entry: PendingAgent): boolean {
    const win = this.terminalWindow(windowId);
    if (!win) return false;
    const text = this.deps.readRecentOutput(win.sessionId, SESSION_SCAN_LINES).text;
    const printed = printedSessionId(text);
    if (printed !== null && isSafeAgentId(printed)) {
      this.resolve(windowId, printed);
      return true;
    }
    const [requested, looksLikeAgent] =
      entry.kind === "codex" ? [this.codexStatusRequested, looksLikeCodex] : [this.claudeStatusRequested, looksLikeClaude];
    if (!requested.has(windowId) && !entry.userTyped && looksLikeAgent(text)) {
      requested.add(windowId);
      this.deps.invoke("write_session", { id: win.sessionId, data: STATUS_COMMAND }).catch(() => {});
    }
    return false;
  }

  /** The core's answer for the search; a failure counts as finding nothing. */
  private lookUp({ kind, startedAt }: PendingAgent): Promise<unknown> {
    const path = this.deps.projectPath();
    const ask =
      kind === "codex"
        ? this.deps.invoke("get_codex_threads_after", { cwd: path, minTsMs: startedAt, limit: CODEX_THREAD_LIMIT })
        : this.deps.invoke(kind === "claude" ? "get_claude_latest_session_after" : "get_gemini_latest_session_after", {
            projectPath: path,
            minTsMs: startedAt,
          });
    return ask.catch(() => null);
  }

  /** The oldest returned thread that no window has yet (and that is safe to type), now claimed. */
  private claimCodexThread(threads: unknown): string | null {
    if (!Array.isArray(threads)) return null;
    const id = threads
      .map((thread: unknown) => (thread !== null && typeof thread === "object" ? (thread as CodexThread).session_id : undefined))
      .find((candidate): candidate is string => isSafeAgentId(candidate) && !this.claimedCodexThreads.has(candidate));
    if (id === undefined) return null;
    this.claimedCodexThreads.add(id);
    return id;
  }

  /** Stores the id on the window (when it still exists) and ends the search. */
  private resolve(windowId: string, agentSessionId: string): void {
    this.deps.updateWindow(windowId, { resumeSessionId: agentSessionId });
    this.pendingAgents.delete(windowId);
    this.codexStatusRequested.delete(windowId);
    this.claudeStatusRequested.delete(windowId);
  }

  private terminalWindow(windowId: string): TerminalRecord | null {
    const win = this.deps.windows().find((w) => w.id === windowId);
    return win?.type === "terminal" && win.sessionId ? win : null;
  }
}
