import { useEffect, useState } from "react";

/**
 * How many of `total` rows to show: `step` at first, then `step` more each display frame until
 * all show, so that thousands of rows never make one long task. Starts over when `key` changes.
 */
export function useGrowingLimit(total: number, key: unknown, step: number): number {
  const [state, setState] = useState({ key, limit: step });
  const limit = state.key === key ? state.limit : step;
  if (state.key !== key) setState({ key, limit: step });

  useEffect(() => {
    if (limit >= total) return;
    const frame = requestAnimationFrame(() => setState((now) => ({ key: now.key, limit: now.limit + step })));
    return () => cancelAnimationFrame(frame);
  }, [limit, total, step]);

  return Math.min(limit, total);
}
