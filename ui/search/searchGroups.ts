// Which windows a search covers, in canvas order, and its answer as one group per window.
import type { AgentState } from "../agents/agentState";
import type { WindowRecord } from "../workspace/types";
import type { LineMatch, WindowMatches } from "./matchLines";
import type { SearchSource } from "./searchIndex";

export interface SearchTarget {
  windowId: string;
  kind: "terminal" | "file";
  name: string;
  agentState: AgentState | null;
  source: SearchSource;
}

export interface ResultGroup {
  target: SearchTarget;
  matches: LineMatch[];
  /** Matches found beyond those shown. */
  more: number;
}

/**
 * Every terminal (by its session's output) and every file viewer, in the canvas's window
 * order: the order of the sessions list and of stepping through windows.
 */
export function searchTargets(
  windows: readonly WindowRecord[],
  agentStates: ReadonlyMap<string, AgentState> = new Map(),
): SearchTarget[] {
  return windows.flatMap((w): SearchTarget[] => {
    if (w.type === "terminal")
      return w.sessionId === ""
        ? []
        : [{ windowId: w.id, kind: "terminal", name: w.name, agentState: agentStates.get(w.id) ?? null, source: { kind: "output", key: w.sessionId } }];
    // Only the viewers showing text give the worker any; the others simply have no matches.
    return [{ windowId: w.id, kind: "file", name: w.name, agentState: null, source: { kind: "file", key: w.id } }];
  });
}

/** The windows with matches, in the targets' order; `results[i]` answers `targets[i]`. */
export function groupResults(targets: readonly SearchTarget[], results: readonly WindowMatches[]): ResultGroup[] {
  return targets.flatMap((target, i) => {
    const found = results[i];
    return found && found.total > 0 ? [{ target, matches: found.matches, more: found.total - found.matches.length }] : [];
  });
}

/**
 * The groups of windows still open, with their current names and badges: a closed window's
 * results go at once, before the next search answers.
 */
export function openGroups(groups: readonly ResultGroup[], targets: readonly SearchTarget[]): ResultGroup[] {
  const open = new Map(targets.map((t) => [t.windowId, t]));
  return groups.flatMap((group) => {
    const now = open.get(group.target.windowId);
    return now && now.source.key === group.target.source.key ? [{ ...group, target: now }] : [];
  });
}
