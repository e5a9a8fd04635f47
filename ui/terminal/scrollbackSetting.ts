// How many lines each terminal keeps above its screen: the user's setting, kept in the page's
// local storage, applied to new terminals and to every open one when it changes.

export const SCROLLBACK_KEY = "orvane.scrollback";
/** Enough to scroll back through a long agent turn; see the README for what it costs. */
export const DEFAULT_SCROLLBACK = 10000;
export const MIN_SCROLLBACK = 100;
export const MAX_SCROLLBACK = 100000;

type Store = Pick<Storage, "getItem" | "setItem">;

/** The line count in `text`, or null when it is not a whole number in range. */
export function parseScrollback(text: string): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const lines = Number(text);
  return lines >= MIN_SCROLLBACK && lines <= MAX_SCROLLBACK ? lines : null;
}

export const SCROLLBACK_RANGE_MESSAGE = `Scrollback must be a whole number of lines from ${MIN_SCROLLBACK} to ${MAX_SCROLLBACK}.`;

export interface ScrollbackSetting {
  get(): number;
  /** Keeps `lines` and tells every listener; false (and nothing changes) when out of range. */
  set(lines: number): boolean;
  subscribe(listener: (lines: number) => void): () => void;
}

export function createScrollbackSetting(store: Store | null): ScrollbackSetting {
  let current = DEFAULT_SCROLLBACK;
  try {
    current = parseScrollback(store?.getItem(SCROLLBACK_KEY) ?? "") ?? DEFAULT_SCROLLBACK;
  } catch {
    // Storage refused: the default holds for this run.
  }
  const listeners = new Set<(lines: number) => void>();
  return {
    get: () => current,
    set(lines) {
      if (parseScrollback(String(lines)) === null) return false;
      current = lines;
      try {
        store?.setItem(SCROLLBACK_KEY, String(lines));
      } catch {
        // Storage may be full or refused; the setting still holds for this run.
      }
      for (const listener of listeners) listener(lines);
      return true;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The page's one setting, read from local storage at first use. */
export const scrollbackSetting = createScrollbackSetting(typeof localStorage !== "undefined" ? localStorage : null);
