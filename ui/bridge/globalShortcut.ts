// The window shell's global shortcuts: system-wide accelerators registered by the page, whose
// presses and releases come back as events of the shell's own channel.
import { addRawListener, postShellMessage } from "./transport";

export type ShortcutState = "Pressed" | "Released";

export interface ShortcutEvent {
  shortcut: string;
  id: number;
  state: ShortcutState;
}

export type ShortcutHandler = (event: ShortcutEvent) => void;

/** The shell's event for each press and release; no core event has this name. */
export const SHORTCUT_EVENT = "shell:global-shortcut";

const handlers = new Map<string, ShortcutHandler>();
let stopListening: (() => void) | null = null;

function isShortcutEvent(payload: unknown): payload is ShortcutEvent {
  const event = payload as Partial<ShortcutEvent> | null;
  return typeof event?.shortcut === "string" && (event.state === "Pressed" || event.state === "Released");
}

function ensureListening(): void {
  stopListening ??= addRawListener(SHORTCUT_EVENT, (payload) => {
    if (isShortcutEvent(payload)) handlers.get(payload.shortcut)?.(payload);
  });
}

const list = (shortcuts: string | string[]) => (Array.isArray(shortcuts) ? shortcuts : [shortcuts]);

/** Grabs the accelerators system-wide; `handler` gets each press and release. Rejects with plain text. */
export async function register(shortcuts: string | string[], handler: ShortcutHandler): Promise<void> {
  ensureListening();
  await postShellMessage({ op: "shortcut.register", shortcuts: list(shortcuts) });
  for (const shortcut of list(shortcuts)) handlers.set(shortcut, handler);
}

/** Releases the accelerators. Rejects with plain text (e.g. a text that does not parse). */
export async function unregister(shortcuts: string | string[]): Promise<void> {
  await postShellMessage({ op: "shortcut.unregister", shortcuts: list(shortcuts) });
  for (const shortcut of list(shortcuts)) handlers.delete(shortcut);
}

export async function isRegistered(shortcut: string): Promise<boolean> {
  return (await postShellMessage({ op: "shortcut.isRegistered", shortcut })) === true;
}
