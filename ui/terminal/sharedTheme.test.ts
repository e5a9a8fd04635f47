// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Terminal } from "@xterm/xterm";
import { EMULATOR_OPTIONS } from "./emulator";
import { shimEmulatorDom } from "./emulatorDomShim";
import { shareThemeSheet } from "./sharedTheme";

let opened: { term: Terminal; body: HTMLElement }[];

/** An emulator with the page's theme opened off the page, and the shadow root it goes into. */
function openTerminal(options = EMULATOR_OPTIONS): { term: Terminal; root: ShadowRoot } {
  const body = document.body.appendChild(document.createElement("div"));
  const root = body.attachShadow({ mode: "open" });
  // This page has no adoptable sheets; the web view's shadow roots start with none adopted.
  root.adoptedStyleSheets = [];
  const term = new Terminal(options);
  term.open(document.createElement("div"));
  opened.push({ term, body });
  return { term, root };
}

const ownSheets = (term: Terminal) =>
  Array.from(term.element!.querySelectorAll(".xterm-screen > style")).filter((style) => style.textContent!.includes("xterm-fg-"));

beforeEach(() => {
  opened = [];
  shimEmulatorDom();
});

afterEach(() => {
  for (const { term, body } of opened) {
    term.dispose();
    body.remove();
  }
});

describe("the colour rules of terminals with the page's theme", () => {
  it("stay each terminal's own where shadow roots cannot adopt sheets", () => {
    const body = document.body.appendChild(document.createElement("div"));
    const root = body.attachShadow({ mode: "open" });
    const term = new Terminal(EMULATOR_OPTIONS);
    term.open(document.createElement("div"));
    opened.push({ term, body });
    shareThemeSheet(term, root);
    expect(ownSheets(term)).toHaveLength(1);
  });

  it("are one sheet that every terminal's root adopts, instead of a sheet of each emulator's own", () => {
    const terminals = [openTerminal(), openTerminal()];
    expect(terminals.map(({ term }) => ownSheets(term).length)).toEqual([1, 1]);
    for (const { term, root } of terminals) shareThemeSheet(term, root);

    expect(terminals.map(({ term }) => ownSheets(term).length)).toEqual([0, 0]);
    const [first, second] = terminals.map(({ root }) => root.adoptedStyleSheets);
    expect(first).toHaveLength(1);
    expect(second[0]).toBe(first[0]);
    // Named for any emulator in its root, not for the one that wrote them.
    const text = Array.from(first[0].cssRules, (rule) => rule.cssText).join("\n");
    expect(text).toContain(".xterm .xterm-fg-1");
    expect(text).not.toMatch(/xterm-dom-renderer-owner-\d/);
  });

  it("come back as the terminal's own when the emulator rewrites them (its colours changed)", async () => {
    const { term, root } = openTerminal();
    shareThemeSheet(term, root);
    term.options.theme = { ...EMULATOR_OPTIONS.theme, foreground: "#123456" };
    await Promise.resolve();

    expect(ownSheets(term)).toHaveLength(1);
    expect(ownSheets(term)[0].textContent).toContain("#123456");
    expect(root.adoptedStyleSheets).toEqual([]);
  });

  it("of a terminal with other colours are left its own", () => {
    const page = openTerminal();
    shareThemeSheet(page.term, page.root);
    const other = openTerminal({ ...EMULATOR_OPTIONS, theme: { ...EMULATOR_OPTIONS.theme, background: "#ffffff" } });
    shareThemeSheet(other.term, other.root);

    expect(ownSheets(other.term)).toHaveLength(1);
    expect(other.root.adoptedStyleSheets).toEqual([]);
  });
});
