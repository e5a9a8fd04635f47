// Puts the emulator's selection on one match of a search across windows, found with the
// emulator's own search from the end of its text: the emulator may hold more lines than the
// searched log, but their ends agree.
import type { ISearchOptions } from "@xterm/addon-search";
import type { QueryOptions } from "../search/matchLines";

interface Emulator {
  clearSelection(): void;
}

interface Finder {
  findPrevious(term: string, options?: ISearchOptions): boolean;
}

/** Selects (and scrolls to) the match with `fromEnd` matches after it; false when there is none. */
export function selectMatchFromEnd(term: Emulator, search: Finder, options: QueryOptions, fromEnd: number): boolean {
  // Without a selection the search starts at the end of the buffer.
  term.clearSelection();
  const searchOptions: ISearchOptions = { regex: options.regex, caseSensitive: options.caseSensitive };
  for (let step = 0; step <= fromEnd; step++) if (!search.findPrevious(options.query, searchOptions)) return false;
  return true;
}

/**
 * Runs `action` once the output held while the window was inactive has reached the emulator:
 * activating the window resumes its output on a coming frame, and an empty write finishes
 * only after every write before it.
 */
export function afterHeldOutput(term: { write(data: string, done: () => void): void }, action: () => void): void {
  setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => term.write("", action))), 0);
}
