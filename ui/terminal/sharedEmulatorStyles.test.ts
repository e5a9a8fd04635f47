// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { ownerOf, rulesForAnyTerminal, SheetCache, shareRendererStyles, type SheetHolder } from "./sharedEmulatorStyles";

/** A stand-in sheet that shows the text it was made from. */
type FakeSheet = CSSStyleSheet & { text: string };
const fakeCache = () => {
  const made: string[] = [];
  const cache = new SheetCache((text) => {
    made.push(text);
    return { text } as FakeSheet;
  });
  return { cache, made };
};
const texts = (holder: SheetHolder) => holder.adoptedStyleSheets.map((sheet) => (sheet as FakeSheet).text);

/** A container as an opened emulator leaves it: the terminal element with the renderer's style elements. */
function openedContainer(owner: string, styleTexts: string[]): { container: HTMLElement; styles: HTMLStyleElement[] } {
  const container = document.createElement("div");
  const terminal = container.appendChild(document.createElement("div"));
  terminal.className = `terminal xterm xterm-dom-renderer-owner-${owner} focus`;
  // The screen sits in the emulator's scroll area, not right under the terminal element.
  const scrollArea = terminal.appendChild(document.createElement("div"));
  const screen = scrollArea.appendChild(document.createElement("div"));
  const styles = styleTexts.map((text) => {
    const style = screen.appendChild(document.createElement("style"));
    style.textContent = text;
    return style;
  });
  return { container, styles };
}

const THEME = (owner: string) =>
  `.xterm-dom-renderer-owner-${owner} .xterm-rows { color: #a0a8b7; }` +
  `@keyframes blink_block_${owner} { 50% { color: red; } }` +
  `.xterm-dom-renderer-owner-${owner} .xterm-rows.xterm-focus .xterm-cursor { animation: blink_block_${owner} 1s step-end infinite; }` +
  `.xterm-dom-renderer-owner-${owner}.focus .xterm-selection div { position: absolute; }`;
const CELLS = (owner: string, width: number) => `.xterm-dom-renderer-owner-${owner} .xterm-rows span { width: ${width}px; }`;

describe("the renderer's rules written for any terminal", () => {
  it.each([
    ["a descendant rule", ".xterm-dom-renderer-owner-3 .xterm-rows { color: red; }", ".xterm .xterm-rows { color: red; }"],
    ["a rule on the terminal element itself", ".xterm-dom-renderer-owner-3.focus div { top: 0; }", ".xterm.focus div { top: 0; }"],
    [
      "an animation and its use",
      "@keyframes blink_bar_3 { 50% { box-shadow: none; } } .c { animation: blink_bar_3 1s; }",
      "@keyframes blink_bar { 50% { box-shadow: none; } } .c { animation: blink_bar 1s; }",
    ],
    [
      "another terminal's id that starts with the same digits",
      ".xterm-dom-renderer-owner-31 span { } @keyframes blink_bar_31 { }",
      ".xterm-dom-renderer-owner-31 span { } @keyframes blink_bar_31 { }",
    ],
  ])("rewrites %s", (_name, text, expected) => {
    expect(rulesForAnyTerminal(text, "3")).toBe(expected);
  });

  it("is the same text for every terminal", () => {
    expect(rulesForAnyTerminal(THEME("4"), "4")).toBe(rulesForAnyTerminal(THEME("12"), "12"));
  });

  it.each([
    ["xterm xterm-dom-renderer-owner-12 focus", "12"],
    ["xterm focus", null],
    ["xterm xterm-dom-renderer-owner-", null],
  ])("finds the owner of an element with classes %s", (classes, owner) => {
    const element = document.createElement("div");
    element.className = classes;
    expect(ownerOf(element)).toBe(owner);
  });
});

describe("the sheet cache", () => {
  it("makes one sheet per text and keeps the newest sixteen texts", () => {
    const { cache, made } = fakeCache();
    const first = cache.sheetFor("a");
    expect(cache.sheetFor("a")).toBe(first);
    for (let i = 0; i < 16; i++) cache.sheetFor(`other ${i}`);
    expect(made).toHaveLength(17);
    // "a" was the oldest of seventeen texts: it was dropped, and a later use makes it anew.
    expect(cache.sheetFor("a")).not.toBe(first);
    expect(cache.sheetFor("other 15")).toBe(cache.sheetFor("other 15"));
  });
});

describe("sharing an opened emulator's rules", () => {
  it("moves each style element's rules into shared sheets after the holder's own, and empties the elements", () => {
    const { cache, made } = fakeCache();
    const base = cache.sheetFor("host rules");
    const first = openedContainer("4", [THEME("4"), CELLS("4", 8)]);
    const second = openedContainer("9", [THEME("9"), CELLS("9", 8)]);
    const holders: SheetHolder[] = [{ adoptedStyleSheets: [base] }, { adoptedStyleSheets: [base] }];

    shareRendererStyles(first.container, holders[0], cache);
    shareRendererStyles(second.container, holders[1], cache);

    expect(texts(holders[0])).toEqual(["host rules", rulesForAnyTerminal(THEME("4"), "4"), ".xterm .xterm-rows span { width: 8px; }"]);
    expect(holders[1].adoptedStyleSheets).toEqual(holders[0].adoptedStyleSheets);
    expect(made).toHaveLength(3);
    for (const style of [...first.styles, ...second.styles]) expect(style.textContent).toBe("");
  });

  it("moves a rewrite too, in the element's own place", async () => {
    const { cache } = fakeCache();
    const { container, styles } = openedContainer("5", [THEME("5"), CELLS("5", 8)]);
    const holder: SheetHolder = { adoptedStyleSheets: [] };
    shareRendererStyles(container, holder, cache);

    styles[1].textContent = CELLS("5", 9);
    await new Promise((resolve) => setTimeout(resolve, 0));

    expect(texts(holder)).toEqual([rulesForAnyTerminal(THEME("5"), "5"), ".xterm .xterm-rows span { width: 9px; }"]);
    expect(styles[1].textContent).toBe("");
  });

  it("leaves the holder alone for a container without an opened emulator", () => {
    const { cache } = fakeCache();
    const container = document.createElement("div");
    container.appendChild(document.createElement("style")).textContent = ".a { }";
    const holder: SheetHolder = { adoptedStyleSheets: [] };
    shareRendererStyles(container, holder, cache);
    expect(holder.adoptedStyleSheets).toEqual([]);
    expect(container.textContent).toBe(".a { }");
  });
});
