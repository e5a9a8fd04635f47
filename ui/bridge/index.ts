import { addRawListener, postCommand } from "./transport";

export interface Event<T> {
  event: string;
  payload: T;
}

/** Calls a core command. Resolves with its reply, rejects with its message string. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return postCommand(cmd, args) as Promise<T>;
}

/** Subscribes to a core event; resolves with the unsubscribe function. */
export async function listen<T>(event: string, handler: (event: Event<T>) => void): Promise<() => void> {
  return addRawListener(event, (payload) => handler({ event, payload: payload as T }));
}
