// What the page's shortcuts can ask of a terminal window, by window id. Each mounted terminal
// window registers its own; the shortcuts act on the active window's.

export interface TerminalControls {
  /** Puts the emulator's selection on the clipboard; nothing without a selection. */
  copy(): void;
  /** Types the clipboard's text into the terminal as a paste. */
  paste(): void;
  /** Opens (or returns focus to) the find field. */
  find(): void;
}

const controls = new Map<string, TerminalControls>();

/** Registers a window's controls; returns the function that removes them. */
export function registerTerminalControls(windowId: string, entry: TerminalControls): () => void {
  controls.set(windowId, entry);
  return () => {
    if (controls.get(windowId) === entry) controls.delete(windowId);
  };
}

export function terminalControls(windowId: string | null): TerminalControls | undefined {
  return windowId === null ? undefined : controls.get(windowId);
}
