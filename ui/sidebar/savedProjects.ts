export interface SavedProjectItem {
  path: string;
  name: string;
  /** Kept but neither shown nor used for ordering; the core's order is kept. */
  lastUsed: number;
}

export interface SavedProjectRecord {
  path: string;
  name: string;
  last_used?: number | null;
}

export function savedProjectItems(records: readonly SavedProjectRecord[]): SavedProjectItem[] {
  return records.map((r) => ({ path: r.path, name: r.name, lastUsed: r.last_used || 0 }));
}
