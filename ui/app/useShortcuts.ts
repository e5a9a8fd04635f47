import { useEffect, useRef } from "react";
import { terminalControls } from "../terminal/terminalControls";
import { shortcutOf, yieldsToTextField, type Shortcut } from "./shortcuts";

function isTextField(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    (target instanceof HTMLElement && target.isContentEditable)
  );
}

export interface ShortcutActions {
  fit: () => void;
  resetZoom: () => void;
  nextWindow: () => void;
  previousWindow: () => void;
  newTerminal: () => void;
  nextNeedsYou: () => void;
  searchWindows: () => void;
  /** The active window's id, whose terminal copy, paste and find act on. */
  activeId: () => string | null;
}

/**
 * The page's keys, taken on the way down (capture) so that the terminal, and so the shell,
 * never sees them. A terminal's own field is its shadow host here, never a text field.
 */
export function useShortcuts(actions: ShortcutActions): void {
  const latest = useRef(actions);
  latest.current = actions;

  useEffect(() => {
    const run = (shortcut: Shortcut) => {
      const current = latest.current;
      const terminal = terminalControls(current.activeId());
      if (shortcut === "copy") terminal?.copy();
      else if (shortcut === "paste") terminal?.paste();
      else if (shortcut === "find") terminal?.find();
      else current[shortcut]();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = shortcutOf(event);
      if (!shortcut || (yieldsToTextField(shortcut) && isTextField(event.target))) return;
      event.preventDefault();
      event.stopPropagation();
      // Held down, the key would open a terminal per repeat.
      if (event.repeat && shortcut === "newTerminal") return;
      run(shortcut);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);
}
