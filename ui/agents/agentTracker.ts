// Learns which coding agent runs in each terminal window and the agent's own session id, so
// that a restored canvas can resume every conversation. It only ever asks: nothing is typed
// into a terminal to learn an id (keys sent to a starting agent end up in the user's prompt).
// Framework-free: the page's clock, timers, bridge, output log and workspace come in as
// dependencies.
import type { Invoke, TerminalRecord, WindowPatch, WindowRecord } from "../workspace/types";
import { isAgentKind, type AgentKind } from "./agentKinds";
import type { ClaudeProcessSession } from "./agentState";
import { checkConversation } from "./conversationCheck";
import {
  claudeProcessRecord,
  claudeProcessSessionId,
  latestSessionId,
  runningAgent,
  sameProcess,
  sessionIdsOf,
  type AgentProcess,
} from "./coreReplies";
import { commandAgentKind, printedSessionId } from "./outputPatterns";

/** The core's start times are good to the second. */
const START_MARGIN_MS = 1000;
export const SESSION_POLL_MS = 1500;
const OUTPUT_SCAN_LINES = 200;
const LOOKUP_LIMIT = 50;
/** A typed agent command whose process never shows up (mistyped, failed to start) is dropped after this. */
export const COMMAND_GRACE_MS = 60000;

export interface AgentTrackerDeps {
  invoke: Invoke;
  now: () => number;
  setInterval: (callback: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
  /** How far a session's output has come, in complete lines. */
  outputPosition: (sessionId: string) => number;
  /** The complete plain-text lines after a position, at most the last `count`, joined with LF. */
  readOutputSince: (sessionId: string, position: number, count: number) => { text: string };
  /** Read at the moment of use: the current window list and project path ("" with none open). */
  windows: () => readonly WindowRecord[];
  projectPath: () => string;
  updateWindow: (id: string, patch: WindowPatch) => void;
}

/** One agent run in a window, watched for as long as it runs. */
interface Watch {
  kind: AgentKind;
  /** When the run began, ms since 1970: the command's submit time, or shortly before it was seen. */
  startedAt: number;
  /** The window's output position when the command was submitted; null for a run found running. */
  outputMark: number | null;
  /** The agent's process, once seen. */
  process: AgentProcess | null;
  /** The last process query failed: whether the agent runs is not known. */
  processUnknown: boolean;
  /** Codex and Gemini: the thread or chat this run took, no other window may take it. */
  claimed: string | null;
  /** The id saved for this run. */
  saved: string | null;
}

export class AgentTracker {
  /** Window id → run; a Map keeps insertion order, and set() on a present key keeps its place. */
  private readonly watches = new Map<string, Watch>();
  /** Codex threads and Gemini chats that belong to a window, as "kind:id". */
  private claimed = new Set<string>();
  /** Restored windows whose saved conversation was resumed: their first run is that one. */
  private resumed = new Map<string, { kind: AgentKind; id: string }>();
  /** A pass is waiting for the core; ticks meanwhile are skipped so passes never overlap. */
  private polling = false;
  private claudeRecordListener: ((windowId: string, record: ClaudeProcessSession | null) => void) | null = null;

  constructor(private readonly deps: AgentTrackerDeps) {}

  /** Hears Claude's record of each watched Claude process at every pass; returns the remover. */
  onClaudeRecord(listener: (windowId: string, record: ClaudeProcessSession | null) => void): () => void {
    this.claudeRecordListener = listener;
    return () => {
      if (this.claudeRecordListener === listener) this.claudeRecordListener = null;
    };
  }

  /** Installs the periodic pass; the returned function removes it. */
  start(): () => void {
    const handle = this.deps.setInterval(() => void this.pollAgentSessions(), SESSION_POLL_MS);
    return () => this.deps.clearInterval(handle);
  }

  /**
   * A line the user submitted in a terminal window: an agent command starts watching at once,
   * before the process shows up. A line typed while an agent runs there went to the agent.
   */
  handleTypedCommand = (windowId: string, line: string): void => {
    const kind = commandAgentKind(line);
    const win = this.terminalWindow(windowId);
    if (!kind || !win || this.watches.get(windowId)?.process) return;
    this.tag(win, kind);
    this.watches.set(windowId, newWatch(kind, this.deps.now(), this.deps.outputPosition(win.sessionId), null));
  };

  /** After a restore, only the restored windows' threads and chats count as taken. */
  restoredWindows = (windows: readonly WindowRecord[]): void => {
    this.claimed = new Set();
    this.resumed = new Map();
    for (const w of windows) {
      if (w.type !== "terminal" || !isAgentKind(w.terminalKind) || !w.resumeSessionId) continue;
      this.resumed.set(w.id, { kind: w.terminalKind, id: w.resumeSessionId });
      if (w.terminalKind !== "claude") this.claimed.add(`${w.terminalKind}:${w.resumeSessionId}`);
    }
  };

  /**
   * One pass: what runs in every terminal window, then the id of every watched run, oldest
   * first, one core reply at a time.
   */
  async pollAgentSessions(): Promise<void> {
    if (this.polling) return;
    this.polling = true;
    try {
      const terminals = this.deps.windows().filter((w): w is TerminalRecord => w.type === "terminal" && !!w.sessionId);
      const open = new Set(terminals.map((w) => w.id));
      for (const id of [...this.watches.keys()]) if (!open.has(id)) this.watches.delete(id);
      for (const w of terminals) await this.observeProcess(w);
      // Printed ids first: a window that shows its own thread keeps another from taking it.
      for (const [windowId, watch] of this.watches) if (watch.kind === "codex") this.claimPrinted(windowId, watch);
      for (const [windowId, watch] of [...this.watches]) {
        // A run replaced or ended during the pass is handled as it is now.
        if (this.watches.get(windowId) === watch) await this.learnId(windowId, watch);
      }
    } finally {
      this.polling = false;
    }
  }

  /** Follows the agent process in the window: its kind tags the window; a new process is a new run. */
  private async observeProcess(w: TerminalRecord): Promise<void> {
    const agent = runningAgent(await this.deps.invoke("get_session_agent", { id: w.sessionId }).catch(() => null));
    const watch = this.watches.get(w.id);
    if (watch) watch.processUnknown = agent === undefined;
    if (agent === undefined) return;
    if (agent === null) {
      if (watch && (watch.process || this.deps.now() - watch.startedAt > COMMAND_GRACE_MS)) this.watches.delete(w.id);
      return;
    }
    const current = this.terminalWindow(w.id);
    if (current) this.tag(current, agent.kind);
    if (watch && sameProcess(watch.process, agent)) return;
    if (watch && !watch.process && watch.kind === agent.kind) {
      watch.process = agent;
      return;
    }
    // Started some way no typed line showed (a wrapper, an alias, npx), or typed as another
    // agent's name: the command went by, so its output cannot be told from older output.
    // Dated from the process's own start when the core knows it (to the second, hence the
    // margin): a pass seen late must not make the chat or thread the agent made look older.
    const startedAt =
      watch && !watch.process
        ? watch.startedAt
        : agent.startedAtMs !== undefined
          ? Math.min(agent.startedAtMs - START_MARGIN_MS, this.deps.now() - SESSION_POLL_MS)
          : this.deps.now() - SESSION_POLL_MS;
    const run = newWatch(agent.kind, startedAt, null, agent);
    const resumed = this.resumed.get(w.id);
    this.resumed.delete(w.id);
    if (resumed?.kind === agent.kind) run.claimed = run.saved = resumed.id;
    this.watches.delete(w.id);
    this.watches.set(w.id, run);
  }

  /** Finds the run's current id and saves it once the core says it can be resumed. */
  private async learnId(windowId: string, watch: Watch): Promise<void> {
    // Codex and Gemini keep their id for the whole run; Claude's changes on /clear.
    if (watch.saved !== null && watch.kind !== "claude") return;
    const win = this.terminalWindow(windowId);
    if (!win) return;
    const id = watch.kind === "claude" ? await this.claudeId(win, watch) : await this.claimedId(win, watch);
    if (id === null || id === watch.saved || this.watches.get(windowId) !== watch) return;
    const verdict = await checkConversation(this.deps.invoke, watch.kind, this.deps.projectPath(), id);
    if (verdict?.resumable !== true || this.watches.get(windowId) !== watch) return;
    watch.saved = id;
    this.deps.updateWindow(windowId, { resumeSessionId: id });
  }

  /**
   * Claude's own record of this very process, which follows /clear. Without one, what the
   * agent printed, then the newest conversation of the project: both only until an id is saved.
   */
  private async claudeId(win: TerminalRecord, watch: Watch): Promise<string | null> {
    if (watch.process) {
      const { pid, startTime } = watch.process;
      const record = await this.deps.invoke("get_claude_process_session", { pid, startTime }).catch(() => null);
      // The record also says whether Claude is busy or waiting; whoever shows that hears of it.
      this.claudeRecordListener?.(win.id, claudeProcessRecord(record));
      const id = claudeProcessSessionId(record);
      if (id !== null || watch.saved !== null) return id;
    } else if (!watch.processUnknown) {
      // The process is about to show up and will say exactly; the history could be another window's.
      return this.printedId(win, watch);
    }
    if (watch.saved !== null) return null;
    const printed = this.printedId(win, watch);
    if (printed !== null) return printed;
    const args = { projectPath: this.deps.projectPath(), minTsMs: watch.startedAt };
    return latestSessionId(await this.deps.invoke("get_claude_latest_session_after", args).catch(() => null));
  }

  /**
   * Codex and Gemini: the thread or chat the run took, else the oldest one begun since the run
   * started that no window has taken. Taken once found, and kept until it can be saved.
   */
  private async claimedId(win: TerminalRecord, watch: Watch): Promise<string | null> {
    if (watch.claimed !== null) return watch.claimed;
    const id = await this.oldestUnclaimed(watch);
    if (id === null || this.watches.get(win.id) !== watch) return null;
    this.claim(watch, id);
    return id;
  }

  /** A Codex run that printed its id takes that one. */
  private claimPrinted(windowId: string, watch: Watch): void {
    const win = this.terminalWindow(windowId);
    const id = watch.claimed === null && win ? this.printedId(win, watch) : null;
    if (id !== null) this.claim(watch, id);
  }

  private claim(watch: Watch, id: string): void {
    this.claimed.add(`${watch.kind}:${id}`);
    watch.claimed = id;
  }

  private async oldestUnclaimed({ kind, startedAt }: Watch): Promise<string | null> {
    const path = this.deps.projectPath();
    const reply = await (kind === "codex"
      ? this.deps.invoke("get_codex_threads_after", { cwd: path, minTsMs: startedAt, limit: LOOKUP_LIMIT })
      : this.deps.invoke("get_gemini_sessions_after", { projectPath: path, minTsMs: startedAt, limit: LOOKUP_LIMIT })
    ).catch(() => null);
    return sessionIdsOf(reply).find((id) => !this.claimed.has(`${kind}:${id}`)) ?? null;
  }

  /** A whole id the agent printed after its command was submitted. */
  private printedId(win: TerminalRecord, watch: Watch): string | null {
    if (watch.outputMark === null) return null;
    return printedSessionId(this.deps.readOutputSince(win.sessionId, watch.outputMark, OUTPUT_SCAN_LINES).text);
  }

  private tag(win: TerminalRecord, kind: AgentKind): void {
    if (win.terminalKind !== kind) this.deps.updateWindow(win.id, { terminalKind: kind });
  }

  private terminalWindow(windowId: string): TerminalRecord | null {
    const win = this.deps.windows().find((w) => w.id === windowId);
    return win?.type === "terminal" && win.sessionId ? win : null;
  }
}

function newWatch(kind: AgentKind, startedAt: number, outputMark: number | null, process: AgentProcess | null): Watch {
  return { kind, startedAt, outputMark, process, processUnknown: false, claimed: null, saved: null };
}
