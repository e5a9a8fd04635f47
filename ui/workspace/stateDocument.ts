import type { View, WindowRecord, WorkspaceState } from "./types";

/**
 * The saved layout of one project. Key order matters to readers of the stored text, so every
 * object is built literally in its fixed order; window ids, session ids and file kinds are not kept.
 */
export function buildStateDocument(state: WorkspaceState, lastUsed: number): string {
  const { x, y, scale } = state.view;
  return JSON.stringify({
    version: 1,
    projectPath: state.projectPath,
    lastUsed,
    transform: { x, y, scale },
    activeId: state.activeId,
    // Restored windows get new ids, so the active one is found again by its place in the list.
    activeIndex: activeIndexOf(state),
    windows: state.windows.map(savedEntry),
    // Left out when none is open, so a layout without open folders reads as it always did.
    expandedFolders: state.expandedFolders.length > 0 ? state.expandedFolders : undefined,
  });
}

function activeIndexOf(state: WorkspaceState): number | null {
  const index = state.windows.findIndex((w) => w.id === state.activeId);
  return index === -1 ? null : index;
}

function savedEntry(w: WindowRecord): Record<string, unknown> {
  if (w.type === "changes") return { type: "changes", name: w.name, x: w.x, y: w.y, width: w.width, height: w.height, z: w.z };
  if (w.type === "file") {
    return {
      type: "file",
      name: w.name,
      path: w.path,
      x: w.x,
      y: w.y,
      width: w.width,
      height: w.height,
      z: w.z,
      pathBase64: w.pathBase64,
    };
  }
  // JSON.stringify leaves out undefined members, so absent agent fields vanish from the text.
  return {
    type: "terminal",
    name: w.name,
    x: w.x,
    y: w.y,
    width: w.width,
    height: w.height,
    z: w.z,
    terminalKind: w.terminalKind || undefined,
    resumeSessionId: w.resumeSessionId || undefined,
  };
}

/** What a restore reads from stored text; null when the text is not a usable layout. */
export interface StoredLayout {
  transform: unknown;
  /** The active window's place in `entries`, when the document names one. */
  activeIndex: number | null;
  entries: readonly unknown[];
  /** Open folders of the tree; empty for a layout saved without them. */
  expandedFolders: string[];
}

/** Throws on text that is not JSON; null for JSON without a windows array. */
export function parseStoredLayout(text: string): StoredLayout | null {
  const doc: unknown = JSON.parse(text);
  if (!isObject(doc) || !Array.isArray(doc.windows)) return null;
  const { activeIndex } = doc;
  const index = Number.isInteger(activeIndex) && (activeIndex as number) >= 0 ? (activeIndex as number) : null;
  const expandedFolders = Array.isArray(doc.expandedFolders)
    ? doc.expandedFolders.filter((key): key is string => typeof key === "string" && key !== "")
    : [];
  return { transform: doc.transform, activeIndex: index, entries: doc.windows, expandedFolders };
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A stored number, or the fallback when it is missing or not a number; 0 is a real value. */
export function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

/** A stored name, or the fallback when it is missing or empty. */
export function nameOr(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

export function optionalText(value: unknown): string | undefined {
  return typeof value === "string" && value !== "" ? value : undefined;
}

export function storedView(transform: unknown, fallback: View): View {
  if (!isObject(transform)) return fallback;
  return {
    x: numberOr(transform.x, fallback.x),
    y: numberOr(transform.y, fallback.y),
    scale: numberOr(transform.scale, fallback.scale),
  };
}
