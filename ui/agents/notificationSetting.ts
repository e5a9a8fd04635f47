// The user's desktop notifications switch, kept in the page's local storage; on unless turned off.

export const NOTIFICATIONS_KEY = "orvane.notifications";

type Store = Pick<Storage, "getItem" | "setItem">;

export function loadNotificationsEnabled(store: Store | null): boolean {
  try {
    return store?.getItem(NOTIFICATIONS_KEY) !== "off";
  } catch {
    return true;
  }
}

export function saveNotificationsEnabled(store: Store | null, enabled: boolean): void {
  try {
    store?.setItem(NOTIFICATIONS_KEY, enabled ? "on" : "off");
  } catch {
    // Storage may be full or refused; the switch still works for this run.
  }
}
