// The emulator writes its colours as a style sheet of some 800 rules of its own, named after
// that emulator, into every terminal; putting thirty terminals on the page parsed and matched
// thirty copies. All terminals share the page's theme, and each sits in a shadow root of its
// own, so one copy named for any terminal in its root serves them all. A terminal whose colours
// change (a program sets its palette) gets its own sheet back.
import type { Terminal } from "@xterm/xterm";

let shared: { text: string; sheet: CSSStyleSheet } | null = null;

/** The emulator's own colour sheet: the private element its DOM renderer writes them into. */
function themeElement(term: Terminal): HTMLStyleElement | null {
  type Internals = { _core?: { _renderService?: { _renderer?: { value?: { _themeStyleElement?: HTMLStyleElement } } } } };
  return (term as unknown as Internals)._core?._renderService?._renderer?.value?._themeStyleElement ?? null;
}

/**
 * The colour rules without the names of the emulator that wrote them: its own class becomes the
 * class every emulator element has, and its cursor keyframes lose its number.
 */
function anonymous(text: string): string {
  return text.replace(/\.xterm-dom-renderer-owner-\d+|(blink_[a-z]+)_\d+/g, (_name, keyframes?: string) => keyframes ?? ".xterm");
}

/**
 * Has the opened emulator `term`, whose element goes into `root`, take the shared colour sheet
 * instead of its own. Nothing changes when its colours are not the page's theme, or when it has
 * no colour sheet (another renderer draws it).
 */
export function shareThemeSheet(term: Terminal, root: ShadowRoot): void {
  const own = themeElement(term);
  // Where shadow roots cannot adopt sheets, each terminal keeps its own.
  if (!own || !Array.isArray(root.adoptedStyleSheets)) return;
  const text = anonymous(own.textContent ?? "");
  if (!shared) {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(text);
    shared = { text, sheet };
  }
  // Another theme's colours.
  if (text !== shared.text) return;
  const sheet = shared.sheet;
  const parent = own.parentNode;
  own.remove();
  root.adoptedStyleSheets = [...root.adoptedStyleSheets.filter((s) => s !== sheet), sheet];
  // The emulator rewrites its sheet when its colours or options change: it is its own again.
  const observer = new MutationObserver(() => {
    observer.disconnect();
    root.adoptedStyleSheets = root.adoptedStyleSheets.filter((s) => s !== sheet);
    parent?.appendChild(own);
  });
  observer.observe(own, { childList: true, characterData: true, subtree: true });
}
