import type { WindowRecord } from "../workspace/types";

export interface SessionItem {
  id: string;
  name: string;
  active: boolean;
}

/** The terminal windows, in window-list order; file windows are not sessions. */
export function sessionItems(windows: readonly WindowRecord[], activeId: string | null): SessionItem[] {
  return windows.filter((w) => w.type === "terminal").map((w) => ({ id: w.id, name: w.name, active: w.id === activeId }));
}
