// What a shortcut text asks for: the Fn key alone, Fn with Space (both watched by the core's
// hotkey mode), or an accelerator for the window shell's global shortcuts.

export type HotkeyMode = "fn" | "fn_space" | "off";

export const DEFAULT_SHORTCUT = "Fn";
export const SHORTCUT_STORAGE_KEY = "voiceShortcut";

/** The hotkey mode the core is sent for a shortcut; "off" means it is an accelerator. */
export function hotkeyModeOf(shortcut: string): HotkeyMode {
  const reduced = shortcut.toLowerCase().replace(/\s+/g, "");
  if (reduced === "fn") return "fn";
  if (reduced === "fn+space" || reduced === "fnspace") return "fn_space";
  return "off";
}

/** The chip is marked active for any shortcut that mentions Fn. */
export function mentionsFn(shortcut: string): boolean {
  return shortcut.toLowerCase().includes("fn");
}

/** The shortcut to start with: the stored one when it is not blank, else "Fn". */
export function initialShortcut(stored: string | null): string {
  const trimmed = stored?.trim() ?? "";
  return trimmed === "" ? DEFAULT_SHORTCUT : trimmed;
}

/** The new shortcut from a prompt's answer, or null when the answer changes nothing. */
export function shortcutFromAnswer(answer: string | null): string | null {
  const trimmed = answer?.trim() ?? "";
  return trimmed === "" ? null : trimmed;
}
