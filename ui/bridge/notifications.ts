// Desktop notifications through the window shell. A click on one comes back as a shell event
// with the key it was shown under (a window id).
import { addRawListener, postShellMessage } from "./transport";

/** The shell's event for a clicked notification; no core event has this name. */
export const NOTIFICATION_CLICKED_EVENT = "shell:notification-clicked";

/** Shows (or replaces) the key's notification. Rejects with plain text, e.g. without a notification service. */
export function showNotification(key: string, title: string, body: string): Promise<unknown> {
  return postShellMessage({ op: "notify.show", key, title, body });
}

export function closeNotification(key: string): Promise<unknown> {
  return postShellMessage({ op: "notify.close", key });
}

/** Calls `handler` with the key of each clicked notification; returns the removal. */
export function onNotificationClicked(handler: (key: string) => void): () => void {
  return addRawListener(NOTIFICATION_CLICKED_EVENT, (payload) => {
    const key = (payload as { key?: unknown } | null)?.key;
    if (typeof key === "string") handler(key);
  });
}
