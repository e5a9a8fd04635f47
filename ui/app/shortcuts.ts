// The page's own keys. All are Ctrl+Shift chords, which a shell has no use for, so they are
// taken before the terminal sees them; every other key goes on as before.

export type Shortcut =
  | "copy"
  | "paste"
  | "find"
  | "fit"
  | "resetZoom"
  | "nextWindow"
  | "previousWindow"
  | "newTerminal"
  | "nextNeedsYou"
  | "searchWindows";

interface KeyChord {
  key: string;
  code: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

// By physical key first; by the produced character where the code is missing or the layout
// puts the symbol elsewhere (Shift turns "]" into "}" and "0" into ")" on a US layout).
const KEYS: readonly { shortcut: Shortcut; codes: string[]; keys: string[] }[] = [
  { shortcut: "copy", codes: ["KeyC"], keys: ["c", "C"] },
  { shortcut: "paste", codes: ["KeyV"], keys: ["v", "V"] },
  { shortcut: "find", codes: ["KeyF"], keys: ["f", "F"] },
  { shortcut: "fit", codes: ["Digit0", "Numpad0"], keys: ["0", ")"] },
  { shortcut: "resetZoom", codes: ["Digit1", "Numpad1"], keys: ["1", "!"] },
  { shortcut: "nextWindow", codes: ["BracketRight"], keys: ["]", "}"] },
  { shortcut: "previousWindow", codes: ["BracketLeft"], keys: ["[", "{"] },
  { shortcut: "newTerminal", codes: ["Enter", "NumpadEnter"], keys: ["Enter"] },
  // The next window whose agent waits for the user.
  { shortcut: "nextNeedsYou", codes: ["KeyJ"], keys: ["j", "J"] },
  // The search across every window, in the sidebar.
  { shortcut: "searchWindows", codes: ["KeyS"], keys: ["s", "S"] },
];

export function shortcutOf(event: KeyChord): Shortcut | null {
  if (!event.ctrlKey || !event.shiftKey || event.altKey || event.metaKey) return null;
  const byCode = KEYS.find((k) => k.codes.includes(event.code));
  if (byCode) return byCode.shortcut;
  return KEYS.find((k) => k.keys.includes(event.key))?.shortcut ?? null;
}

/** Copy and paste belong to a text field when one has the focus; the others work everywhere. */
export function yieldsToTextField(shortcut: Shortcut): boolean {
  return shortcut === "copy" || shortcut === "paste";
}
