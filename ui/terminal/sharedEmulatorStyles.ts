// The emulator's DOM renderer writes its rules (the 256 colours, the cursor, the cell size) into
// style elements of its own, under a class of its own terminal. In each window's shadow root the
// web process parsed and indexed those hundreds of rules once per window: about 0.4 MB each.
// Written for "the terminal in this shadow root" instead, every window's text is the same, and
// one constructed sheet per distinct text serves them all.

const OWNER_PREFIX = "xterm-dom-renderer-owner-";
/** The renderer's class for the terminal element, and its id inside its animation names. */
const OWNER_CLASS = new RegExp(`^${OWNER_PREFIX}(\\d+)$`);
/** The root's element that the renderer's own class marks. */
const TERMINAL_SELECTOR = ".xterm";
/** How many distinct texts keep their sheet for later windows (cell sizes differ by font and scale). */
const CACHED_TEXTS = 16;

/**
 * The renderer's rules for terminal `owner`, written for the one terminal of a shadow root: its
 * class becomes the terminal element's own, its animation names lose the id.
 */
export function rulesForAnyTerminal(text: string, owner: string): string {
  return text
    .replace(new RegExp(`\\.${OWNER_PREFIX}${owner}(?![\\w-])`, "g"), TERMINAL_SELECTOR)
    .replace(new RegExp(`(blink_[a-z]+)_${owner}(?![\\w-])`, "g"), "$1");
}

/** The renderer's id for the terminal `element` stands for; null for an element it does not own. */
export function ownerOf(element: Element): string | null {
  for (const name of Array.from(element.classList)) {
    const match = OWNER_CLASS.exec(name);
    if (match) return match[1];
  }
  return null;
}

/** Where sheets are adopted: a shadow root, or a stand-in for one. */
export interface SheetHolder {
  adoptedStyleSheets: CSSStyleSheet[];
}

/** One sheet per text, the newest CACHED_TEXTS texts kept. */
export class SheetCache {
  private readonly sheets = new Map<string, CSSStyleSheet>();

  constructor(private readonly makeSheet: (text: string) => CSSStyleSheet) {}

  sheetFor(text: string): CSSStyleSheet {
    let sheet = this.sheets.get(text);
    if (sheet) {
      this.sheets.delete(text);
    } else {
      sheet = this.makeSheet(text);
      if (this.sheets.size >= CACHED_TEXTS) this.sheets.delete(this.sheets.keys().next().value as string);
    }
    this.sheets.set(text, sheet);
    return sheet;
  }
}

/** Whether this web view can share constructed sheets between shadow roots. */
export function canAdoptSheets(): boolean {
  return (
    typeof ShadowRoot !== "undefined" &&
    "adoptedStyleSheets" in ShadowRoot.prototype &&
    typeof CSSStyleSheet !== "undefined" &&
    typeof CSSStyleSheet.prototype.replaceSync === "function"
  );
}

const constructedSheet = (text: string): CSSStyleSheet => {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(text);
  return sheet;
};

export const pageSheets = new SheetCache(constructedSheet);

/**
 * Moves the rules of the renderer's style elements in `container` (an emulator opened there)
 * into shared sheets adopted by `holder` after the ones it holds, and empties the elements; the
 * renderer rewrites them (the cell size on a resize), so each rewrite moves again. Done before
 * the container is put on the page, its own texts are never parsed. The style elements of a
 * later renderer (the DOM one again after a lost WebGL context) stay its own, parsed in the root
 * as before; the shared rules left behind match nothing the WebGL renderer draws.
 */
export function shareRendererStyles(container: Element, holder: SheetHolder, sheets: SheetCache = pageSheets): void {
  const terminal = container.querySelector(TERMINAL_SELECTOR);
  const owner = terminal ? ownerOf(terminal) : null;
  if (!terminal || owner === null) return;
  const elements = Array.from(terminal.querySelectorAll("style"));
  const before = [...holder.adoptedStyleSheets];
  const shared: (CSSStyleSheet | null)[] = elements.map(() => null);
  const move = () => {
    let moved = false;
    elements.forEach((element, i) => {
      const text = element.textContent ?? "";
      if (text === "") return;
      shared[i] = sheets.sheetFor(rulesForAnyTerminal(text, owner));
      element.textContent = "";
      moved = true;
    });
    if (moved) holder.adoptedStyleSheets = [...before, ...shared.filter((sheet) => sheet !== null)];
  };
  move();
  const observer = new MutationObserver(move);
  for (const element of elements) observer.observe(element, { childList: true, characterData: true, subtree: true });
}
