// The last few results of costly work, by key: asking again for one of them costs nothing.

export interface RecentResults<Result> {
  get(key: string): Result | undefined;
  set(key: string, result: Result): void;
}

/** Keeps up to `size` results; the one least recently set or read goes first. */
export function recentResults<Result>(size: number): RecentResults<Result> {
  const results = new Map<string, Result>();
  return {
    get(key) {
      const result = results.get(key);
      if (result !== undefined) {
        results.delete(key);
        results.set(key, result);
      }
      return result;
    },
    set(key, result) {
      results.delete(key);
      results.set(key, result);
      for (const oldest of results.keys()) {
        if (results.size <= size) break;
        results.delete(oldest);
      }
    },
  };
}
