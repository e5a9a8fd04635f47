// The one place that knows how the emulator lays out its element: pointer positions are turned
// into cells against its screen element, the box that holds the drawn rows.
import type { Terminal } from "@xterm/xterm";

const SCREEN_SELECTOR = ".xterm-screen";

/** The element the emulator measures pointer positions from; null before it is opened. */
export function emulatorScreen(term: Terminal): HTMLElement | null {
  return term.element?.querySelector<HTMLElement>(SCREEN_SELECTOR) ?? null;
}
