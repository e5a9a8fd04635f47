// How much of the sidebar's height the sessions list takes; the tree has the rest.

export const SESSIONS_HEIGHT_KEY = "sidebarSessionsHeight";
export const DEFAULT_SESSIONS_HEIGHT = 220;
/** Enough for the title and one row; the tree keeps at least as much for itself. */
export const MIN_SESSIONS_HEIGHT = 72;
export const MIN_TREE_HEIGHT = 120;

/** The height kept within what the sidebar's free height (below its header) allows. */
export function clampSessionsHeight(height: number, freeHeight: number): number {
  const most = Math.max(MIN_SESSIONS_HEIGHT, freeHeight - MIN_TREE_HEIGHT);
  return Math.round(Math.min(most, Math.max(MIN_SESSIONS_HEIGHT, height)));
}

/** The height chosen earlier, or the default when none was kept or what was kept is not a height. */
export function storedSessionsHeight(storage: Pick<Storage, "getItem"> | undefined): number {
  const text = storage?.getItem(SESSIONS_HEIGHT_KEY);
  const value = text == null ? NaN : Number(text);
  return Number.isFinite(value) && value > 0 ? value : DEFAULT_SESSIONS_HEIGHT;
}

export function keepSessionsHeight(storage: Pick<Storage, "setItem"> | undefined, height: number): void {
  try {
    storage?.setItem(SESSIONS_HEIGHT_KEY, String(Math.round(height)));
  } catch {
    // A full or refused storage only loses the choice for the next start.
  }
}
