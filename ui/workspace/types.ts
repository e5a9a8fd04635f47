/** Pan and zoom: canvas point (0, 0) sits at (x, y) screen pixels from the canvas element's corner. */
export interface View {
  x: number;
  y: number;
  scale: number;
}

export interface Point {
  x: number;
  y: number;
}

export type FileKind = "text" | "image" | "video" | "pdf" | "unknown";

interface WindowBase {
  id: string;
  name: string;
  x: number;
  y: number;
  width: number;
  height: number;
  z: number;
}

export interface TerminalRecord extends WindowBase {
  type: "terminal";
  sessionId: string;
  /** The coding agent recognised in this terminal: "codex", "claude" or "gemini". */
  terminalKind?: string;
  /** The agent's own session id, used to resume it after a restore. */
  resumeSessionId?: string;
  /** Set when the shell ended by itself: its exit code (128 + signal when a signal ended it). Never saved. */
  exitCode?: number;
}

export interface FileRecord extends WindowBase {
  type: "file";
  path: string;
  /** The path's exact bytes in Base64, when they are not UTF-8 and `path` shows them lossily. */
  pathBase64?: string;
  fileKind: FileKind;
  fileMime?: string;
}

/** What changed in the project since the last commit; at most one per project. */
export interface ChangesRecord extends WindowBase {
  type: "changes";
}

export type WindowRecord = TerminalRecord | FileRecord | ChangesRecord;

/** Fields that may be merged into a window record; its id and type never change. */
export type WindowPatch = Partial<Omit<TerminalRecord, "id" | "type"> & Omit<FileRecord, "id" | "type">>;

export interface WorkspaceState {
  view: View;
  /** Creation order: also the render order and the sessions list order; stacking is by z alone. */
  windows: readonly WindowRecord[];
  activeId: string | null;
  /** Empty until the user opens a project. */
  projectPath: string;
  /** The project's open folders in the sidebar's tree, by the tree's keys. */
  expandedFolders: readonly string[];
}

export const INITIAL_VIEW: View = { x: 80, y: 80, scale: 1 };

export function initialWorkspaceState(): WorkspaceState {
  return { view: INITIAL_VIEW, windows: [], activeId: null, projectPath: "", expandedFolders: [] };
}

export type Invoke = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
