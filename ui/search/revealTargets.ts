// How a search result is shown inside its window: each mounted window that can show a match
// registers how, by window id.
import type { QueryOptions } from "./matchLines";

export interface FoundMatch {
  options: QueryOptions;
  /** The line's position in the window's text. */
  line: number;
  /** How many matches follow it in the window's text. */
  fromEnd: number;
}

type Reveal = (found: FoundMatch) => void;

const targets = new Map<string, Reveal>();

/** Registers a window's way of showing a match; returns the function that removes it. */
export function registerRevealTarget(windowId: string, reveal: Reveal): () => void {
  targets.set(windowId, reveal);
  return () => {
    if (targets.get(windowId) === reveal) targets.delete(windowId);
  };
}

/** Shows the match in its window; false when that window shows none (it is gone). */
export function revealInWindow(windowId: string, found: FoundMatch): boolean {
  const reveal = targets.get(windowId);
  reveal?.(found);
  return reveal !== undefined;
}
