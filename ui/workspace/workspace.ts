import { isAgentKind, isSafeAgentId, type AgentKind } from "../agents/agentKinds";
import { agentLaunchLine } from "../agents/agentCommands";
import { checkConversation } from "../agents/conversationCheck";
import { baseName } from "../files/baseName";
import { classifyFile } from "../files/classifyFile";
import {
  buildStateDocument,
  isObject,
  nameOr,
  numberOr,
  optionalText,
  parseStoredLayout,
  storedView,
} from "./stateDocument";
import {
  INITIAL_VIEW,
  initialWorkspaceState,
  type ChangesRecord,
  type FileRecord,
  type Invoke,
  type Point,
  type TerminalRecord,
  type View,
  type WindowPatch,
  type WindowRecord,
  type WorkspaceState,
} from "./types";

export const TERMINAL_SIZE = { width: 520, height: 320 };
const FILE_SIZE = { width: 520, height: 360 };
const CHANGES_SIZE = { width: 760, height: 460 };
const CHANGES_NAME = "Changes";
const FIRST_TERMINAL_POINT: Point = { x: 160, y: 160 };
/** Where a window goes when neither a stored entry nor the canvas says otherwise. */
const DEFAULT_POINT: Point = { x: 160, y: 160 };
const SAVE_DELAY_MS = 500;

/** A restored terminal window's shell while it starts, and the agent line to type into it. */
interface RestoredShell {
  windowId: string;
  session: Promise<string>;
  launchLine: string | undefined;
}

export interface WorkspaceDeps {
  invoke: Invoke;
  now: () => number;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  uuid: () => string;
  /** The page-wide log line (forwarded to the core's standard output). */
  log: (message: string) => void;
  /** Told of every session the workspace closes, so the page frees what it holds for it. */
  sessionClosed: (sessionId: string) => void;
  /** Told of every restored window list once it is on the canvas. */
  restoredWindows?: (windows: readonly WindowRecord[]) => void;
}

/**
 * The canvas model: windows, active window, view and project path, with the operations that
 * change them, saving (debounced) and restoring per project. Framework-free; views subscribe.
 */
export class Workspace {
  private state: WorkspaceState = initialWorkspaceState();
  private readonly listeners = new Set<() => void>();
  private readonly openedListeners = new Set<(id: string) => void>();
  /** Last stacking value handed out; it only grows. */
  private zCounter = 10;
  /** Set once a first terminal was spawned or a stored layout was found; never cleared. */
  private firstTerminalDone = false;
  /** Restores in flight; saves wait while any runs. */
  private restoresRunning = 0;
  /** Bumped by every project change so that an older restore knows it was superseded. */
  private projectGeneration = 0;
  private saveTimer: unknown = null;
  /** Windows whose new shell is starting; a second Enter meanwhile starts no other. */
  private readonly restarting = new Set<string>();

  constructor(private readonly deps: WorkspaceDeps) {}

  getState = (): WorkspaceState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /**
   * Told of each window the user opens (a new terminal, a file viewer, or the viewer already
   * showing that file), after it is on the canvas, and of the active window a restore brings
   * back; the other restored windows are not opened ones.
   */
  onWindowOpened = (listener: (id: string) => void): (() => void) => {
    this.openedListeners.add(listener);
    return () => this.openedListeners.delete(listener);
  };

  /**
   * Button spawn: a diagonal cascade that ignores pan and zoom, counted once the shell runs, so
   * that quick clicks do not put their windows exactly on top of each other.
   */
  spawnTerminalCascaded(): Promise<void> {
    return this.spawnTerminalPlaced((windows) => {
      const at = 120 + 24 * windows.length;
      return { x: at, y: at };
    });
  }

  spawnTerminal(x: number, y: number): Promise<void> {
    return this.spawnTerminalPlaced(() => ({ x, y }));
  }

  /**
   * A new terminal placed by `place` once its shell is running, against the windows and view
   * of that moment: terminals asked for in quick succession each see the ones before them.
   */
  async spawnTerminalPlaced(place: (windows: readonly WindowRecord[], view: View) => Point): Promise<void> {
    this.deps.log("spawning terminal...");
    let sessionId: string;
    try {
      sessionId = await this.createSession();
    } catch (error) {
      console.error("spawn terminal failed", error);
      return;
    }
    const { x, y } = place(this.state.windows, this.state.view);
    const record: TerminalRecord = {
      id: sessionId,
      sessionId,
      x,
      y,
      z: this.nextZ(),
      name: `term-${this.state.windows.length + 1}`,
      ...TERMINAL_SIZE,
      type: "terminal",
    };
    this.commit({ windows: [...this.state.windows, record], activeId: record.id });
    this.opened(record.id);
  }

  /** Raises the window and makes it active, even when it is already in front. */
  focusWindow = (id: string): void => {
    const z = this.nextZ();
    this.commit({ windows: patched(this.state.windows, id, { z }), activeId: id });
  };

  /** A patch that changes nothing (or names no window) commits nothing: no render, no save. */
  updateWindow = (id: string, patch: WindowPatch): void => {
    const current = this.state.windows.find((w) => w.id === id) as Record<string, unknown> | undefined;
    if (!current || Object.entries(patch).every(([key, value]) => current[key] === value)) return;
    this.commit({ windows: patched(this.state.windows, id, patch) });
  };

  moveWindow = (id: string, x: number, y: number): void => this.updateWindow(id, { x, y });

  resizeWindow = (id: string, width: number, height: number): void => this.updateWindow(id, { width, height });

  renameWindow = (id: string, name: string): void => this.updateWindow(id, { name });

  closeWindow = (id: string): void => {
    const record = this.state.windows.find((w) => w.id === id);
    if (record?.type === "terminal" && record.sessionId) this.closeSession(record.sessionId);
    this.commit({
      windows: this.state.windows.filter((w) => w.id !== id),
      activeId: this.state.activeId === id ? null : this.state.activeId,
    });
  };

  /**
   * Opens a viewer for the file, or focuses the one already showing it. The new window's
   * top-left corner goes to `centre` (the middle of the visible canvas), cascaded by count.
   */
  openFileWindow = (path: string, centre: Point | null = null, pathBase64?: string): void => {
    // Two names that are not UTF-8 may show alike: such a file is told apart by its bytes.
    const existing = this.state.windows.find((w) => w.type === "file" && w.path === path && w.pathBase64 === pathBase64);
    if (existing) {
      this.focusWindow(existing.id);
      this.opened(existing.id);
      return;
    }
    const { kind, mime } = classifyFile(path);
    const at = centre ?? DEFAULT_POINT;
    const id = this.deps.uuid();
    const z = this.nextZ();
    const k = this.state.windows.length;
    const record: FileRecord = {
      id,
      x: at.x + 18 * k,
      y: at.y + 18 * k,
      z,
      name: baseName(path),
      ...FILE_SIZE,
      type: "file",
      path,
      pathBase64,
      fileKind: kind,
      fileMime: mime,
    };
    this.commit({ windows: [...this.state.windows, record], activeId: id });
    this.opened(id);
  };

  /** Opens the project's Changes window, or focuses it: there is never more than one. */
  openChangesWindow = (centre: Point | null = null): void => {
    const existing = this.state.windows.find((w) => w.type === "changes");
    if (existing) {
      this.focusWindow(existing.id);
      this.opened(existing.id);
      return;
    }
    const at = centre ?? DEFAULT_POINT;
    const id = this.deps.uuid();
    const record: ChangesRecord = { id, x: at.x, y: at.y, z: this.nextZ(), name: CHANGES_NAME, ...CHANGES_SIZE, type: "changes" };
    this.commit({ windows: [...this.state.windows, record], activeId: id });
    this.opened(id);
  };

  setView = (view: View): void => this.commit({ view });

  /** Opens or closes a folder of the sidebar's tree; the choice is kept with the layout. */
  setFolderExpanded = (key: string, open: boolean): void => {
    const current = this.state.expandedFolders;
    if (current.includes(key) === open) return;
    this.commit({ expandedFolders: open ? [...current, key] : current.filter((k) => k !== key) });
  };

  /** New places for windows and a new view as one change (one save). */
  arrange = (places: ReadonlyMap<string, Point>, view: View): void => {
    const windows = this.state.windows.map((w) => {
      const at = places.get(w.id);
      return at ? ({ ...w, ...at } as WindowRecord) : w;
    });
    this.commit({ windows, view });
  };

  /** Focuses the window (raised, active) and sets the view that shows it, as one change. */
  showWindow = (id: string, view: View): void => {
    if (!this.state.windows.some((w) => w.id === id)) return;
    this.commit({ windows: patched(this.state.windows, id, { z: this.nextZ() }), activeId: id, view });
  };

  /** Marks the terminal whose shell ended by itself; its window offers a new shell. */
  markSessionEnded = (sessionId: string, exitCode: number): void => {
    const win = this.state.windows.find((w) => w.type === "terminal" && w.sessionId === sessionId);
    if (win) this.updateWindow(win.id, { exitCode });
  };

  /**
   * A new shell, in the project folder, for a terminal window whose shell has ended; the window
   * keeps its place, name and emulator. The ended session is closed.
   */
  restartShell = async (id: string): Promise<void> => {
    const win = this.state.windows.find((w) => w.id === id);
    if (win?.type !== "terminal" || win.exitCode === undefined || this.restarting.has(id)) return;
    this.restarting.add(id);
    try {
      const sessionId = await this.createSession();
      const current = this.state.windows.find((w) => w.id === id);
      // Closed while the shell started: the new one has no window.
      if (current?.type !== "terminal") {
        this.closeSession(sessionId);
        return;
      }
      if (current.sessionId) this.closeSession(current.sessionId);
      this.commit({ windows: patched(this.state.windows, id, { sessionId, exitCode: undefined }) });
    } catch (error) {
      this.deps.log(`could not start a new shell: ${String(error)}`);
    } finally {
      this.restarting.delete(id);
    }
  };

  /** Opening a project: any non-empty new path restores that project's stored layout. */
  setProjectPath = (path: string): void => {
    if (path === this.state.projectPath) return;
    const generation = ++this.projectGeneration;
    this.commit({ projectPath: path, expandedFolders: [] });
    if (path !== "") void this.restoreProject(path, generation);
  };

  buildStateDocument(): string {
    return buildStateDocument(this.state, this.deps.now());
  }

  /** Debounced save: a burst of changes is written once, 500 ms after the last of them. */
  scheduleSave(): void {
    if (this.state.projectPath === "" || this.restoresRunning > 0) return;
    if (this.saveTimer !== null) this.deps.clearTimer(this.saveTimer);
    this.saveTimer = this.deps.setTimer(() => {
      this.saveTimer = null;
      if (this.restoresRunning > 0) return;
      const projectPath = this.state.projectPath;
      this.deps
        .invoke("save_canvas_state", { projectPath, state: this.buildStateDocument() })
        .catch((error) => console.warn("save state failed", error));
    }, SAVE_DELAY_MS);
  }

  private async restoreProject(path: string, generation: number): Promise<void> {
    const superseded = () => generation !== this.projectGeneration;
    const shells: RestoredShell[] = [];
    let applied = false;
    this.restoresRunning++;
    try {
      const text = await this.deps.invoke("load_canvas_state", { projectPath: path });
      if (typeof text !== "string" || text === "" || superseded()) return;
      const layout = parseStoredLayout(text);
      if (!layout) return;
      this.firstTerminalDone = true;

      // Every shell starts at once, and the windows go on the canvas while they start: each
      // window takes its shell when it answers, so a restore costs about its slowest shell, not
      // the shells and the drawing one after the other.
      let changesRestored = false;
      const built = await Promise.all(
        layout.entries.map(async (entry): Promise<WindowRecord | null> => {
          if (!isObject(entry)) return null;
          if (entry.type === "terminal") {
            const place = { id: this.deps.uuid(), ...this.restoredGeometry(entry, TERMINAL_SIZE) };
            const shell: RestoredShell = { windowId: place.id, session: this.createSession(), launchLine: undefined };
            // Taken by the attach step below, which also closes a shell no window takes.
            shell.session.catch(() => {});
            shells.push(shell);
            const { record, launchLine } = await this.restoredTerminal(entry, place, path);
            shell.launchLine = launchLine;
            return record;
          }
          if (entry.type === "file" && typeof entry.path === "string" && entry.path !== "") {
            return this.restoredFile(entry, entry.path, optionalText(entry.pathBase64));
          }
          if (entry.type === "changes" && !changesRestored) {
            changesRestored = true;
            return { id: this.deps.uuid(), ...this.restoredGeometry(entry, CHANGES_SIZE), name: CHANGES_NAME, type: "changes" };
          }
          return null;
        }),
      );
      if (superseded()) return;
      const windows: WindowRecord[] = [];
      let active: string | null = null;
      for (const [index, record] of built.entries()) {
        if (!record) continue;
        windows.push(record);
        if (index === layout.activeIndex) active = record.id;
      }

      this.closeSessionsOf(this.state.windows);
      // Without a saved active window none is active: no terminal takes keys until the user picks one.
      this.state = {
        ...this.state,
        view: storedView(layout.transform, INITIAL_VIEW),
        windows,
        activeId: active,
        // Folders opened while the restore ran stay open too.
        expandedFolders: [...new Set([...layout.expandedFolders, ...this.state.expandedFolders])],
      };
      applied = true;
      this.notify();
      this.deps.restoredWindows?.(windows);
      if (active) this.opened(active);
    } catch (error) {
      console.warn("load state failed", error);
    } finally {
      // The restore ends, and saves resume, once every shell has answered.
      await Promise.all(shells.map((shell) => this.attachRestoredShell(shell, applied)));
      this.restoresRunning--;
      if (!superseded()) this.finishRestore();
    }
  }

  /**
   * Gives a restored window its shell once the shell answers, and types the window's agent line
   * into it. A shell whose window never came or is gone (closed, or replaced by a newer
   * project's layout) is closed. A shell that could not start leaves its window ended, so Enter
   * in it asks for a new one.
   */
  private async attachRestoredShell(shell: RestoredShell, applied: boolean): Promise<void> {
    let sessionId: string;
    try {
      sessionId = await shell.session;
    } catch (error) {
      if (!applied) return;
      console.warn("load state failed", error);
      this.deps.log(`could not start the shell of a restored window: ${String(error)}`);
      this.updateWindow(shell.windowId, { exitCode: -1 });
      return;
    }
    const win = this.state.windows.find((w) => w.id === shell.windowId);
    if (!applied || win?.type !== "terminal") {
      this.closeSession(sessionId);
      return;
    }
    this.updateWindow(shell.windowId, { sessionId });
    if (shell.launchLine !== undefined) this.launchAgent(sessionId, shell.launchLine);
  }

  /** Types an agent's start or resume line into a fresh shell; the shell reads it when ready. */
  private launchAgent(sessionId: string, line: string): void {
    this.deps.invoke("write_session", { id: sessionId, data: `${line}\r` }).catch(() => {});
  }

  /** The first project opened without a stored layout gets one terminal; the restore's result is saved. */
  private finishRestore(): void {
    if (!this.firstTerminalDone) {
      this.firstTerminalDone = true;
      void this.spawnTerminal(FIRST_TERMINAL_POINT.x, FIRST_TERMINAL_POINT.y);
    }
    this.scheduleSave();
  }

  private async restoredTerminal(
    entry: Record<string, unknown>,
    place: Pick<TerminalRecord, "id" | "x" | "y" | "width" | "height" | "z">,
    projectPath: string,
  ): Promise<{ record: TerminalRecord; launchLine: string | undefined }> {
    const terminalKind = optionalText(entry.terminalKind);
    const storedId = optionalText(entry.resumeSessionId);
    // An id that was refused or cannot be resumed is not kept: the next save drops it.
    const launch = isAgentKind(terminalKind) ? await this.chooseAgentLaunch(terminalKind, storedId, projectPath) : undefined;
    const resumeSessionId = launch ? launch.resumed : isSafeAgentId(storedId) ? storedId : undefined;
    const record: TerminalRecord = {
      ...place,
      // The shell is still starting: the window takes it when it answers.
      sessionId: "",
      name: nameOr(entry.name, "Terminal"),
      type: "terminal",
      terminalKind,
      resumeSessionId,
    };
    return { record, launchLine: launch?.line };
  }

  private restoredFile(entry: Record<string, unknown>, path: string, pathBase64: string | undefined): FileRecord {
    const { kind, mime } = classifyFile(path);
    return {
      id: this.deps.uuid(),
      ...this.restoredGeometry(entry, FILE_SIZE),
      name: nameOr(entry.name, baseName(path)),
      type: "file",
      path,
      pathBase64,
      fileKind: kind,
      fileMime: mime,
    };
  }

  /** Stored z values are kept, and the counter moves past them so a later focus comes to the front. */
  private restoredGeometry(entry: Record<string, unknown>, size: { width: number; height: number }) {
    const storedZ = typeof entry.z === "number" && Number.isFinite(entry.z) ? entry.z : undefined;
    this.zCounter = storedZ === undefined ? this.zCounter + 1 : Math.max(this.zCounter + 1, storedZ);
    return {
      x: numberOr(entry.x, DEFAULT_POINT.x),
      y: numberOr(entry.y, DEFAULT_POINT.y),
      width: numberOr(entry.width, size.width),
      height: numberOr(entry.height, size.height),
      z: storedZ ?? this.zCounter,
    };
  }

  /**
   * The agent's start or resume line for a restored shell, which reads it when ready. Saved ids
   * come from a file anyone could have edited, so one the shell could read as more than an id
   * is refused (logged). A conversation the core no longer finds for this project (deleted, or
   * of another folder) is not resumed either: the agent would only exit with an error, so it
   * starts afresh (logged). Gives the line and the id it resumes, if any.
   */
  private async chooseAgentLaunch(
    kind: AgentKind,
    storedId: string | undefined,
    projectPath: string,
  ): Promise<{ line: string; resumed: string | undefined }> {
    const launch = agentLaunchLine(kind, storedId)!;
    let resumed = launch.refusedId === undefined ? storedId : undefined;
    if (launch.refusedId !== undefined) {
      const shown = JSON.stringify(launch.refusedId.slice(0, 200));
      this.deps.log(`refused the saved ${kind} session id ${shown}: not safe to type, starting ${kind} afresh`);
    } else if (resumed !== undefined) {
      const verdict = await checkConversation(this.deps.invoke, kind, projectPath, resumed);
      if (verdict === null) {
        // The id was resumable when it was saved; a failed check is no reason to drop it.
        this.deps.log(`could not check the saved ${kind} conversation ${resumed}: resuming it anyway`);
      } else if (!verdict.resumable) {
        this.deps.log(`the saved ${kind} conversation ${resumed} cannot be resumed (${verdict.reason}): starting ${kind} afresh`);
        resumed = undefined;
      }
    }
    return { line: resumed === undefined ? kind : launch.line, resumed };
  }

  private async createSession(): Promise<string> {
    const reply = (await this.deps.invoke("create_session", {
      shell: null,
      cwd: this.state.projectPath || null,
    })) as { id: string };
    return reply.id;
  }

  private closeSession(sessionId: string): void {
    this.deps.sessionClosed(sessionId);
    this.deps.invoke("close_session", { id: sessionId }).catch((error) => console.error("close session failed", error));
  }

  /** A replaced window list must not leave shells running that no window shows. */
  private closeSessionsOf(windows: readonly WindowRecord[]): void {
    for (const w of windows) if (w.type === "terminal" && w.sessionId) this.closeSession(w.sessionId);
  }

  private nextZ(): number {
    return ++this.zCounter;
  }

  private commit(change: Partial<WorkspaceState>): void {
    this.state = { ...this.state, ...change };
    this.notify();
    this.scheduleSave();
  }

  private opened(id: string): void {
    for (const listener of [...this.openedListeners]) listener(id);
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

function patched(windows: readonly WindowRecord[], id: string, patch: WindowPatch): WindowRecord[] {
  return windows.map((w) => (w.id === id ? ({ ...w, ...patch } as WindowRecord) : w));
}
