// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import DiffPieces from "./DiffPieces";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
beforeEach(() => {
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const piece = (text: string) => `<div class="diff-line">${text}</div>`;
const shownTexts = () => [...host.querySelectorAll(".diff-piece")].map((element) => element.textContent);
/** Renders the pieces; pieces past the first task's budget follow later, so this waits for them all. */
async function show(fileKey: string, texts: string[]) {
  await act(() => root.render(<DiffPieces fileKey={fileKey} pieces={texts.map((text) => ({ markup: piece(text), rows: 1 }))} />));
  await vi.waitFor(() => expect(shownTexts()).toEqual(texts), { timeout: 10000 });
}
/** The row element inside each piece: a piece set again gets a new one. */
const rowNodes = () => [...host.querySelectorAll(".diff-piece")].map((element) => element.firstChild);

describe("DiffPieces", () => {
  it("sets every piece of a file, in order", async () => {
    await show("a.c", ["one", "two", "three"]);
    expect(shownTexts()).toEqual(["one", "two", "three"]);
  });

  it.each([
    ["sets again only the pieces that changed", ["one", "TWO", "three"], ["one", "TWO", "three"], [true, false, true]],
    ["drops pieces past the new end", ["one"], ["one"], [true]],
    ["adds pieces past the old end", ["one", "two", "three", "four"], ["one", "two", "three", "four"], [true, true, true, false]],
  ])("for new rows of the same file, %s and keeps the rest in place", async (_what, next, expected, kept) => {
    await show("a.c", ["one", "two", "three"]);
    const before = rowNodes();
    await show("a.c", next);
    expect(shownTexts()).toEqual(expected);
    expect(rowNodes().map((node, index) => node === before[index])).toEqual(kept);
  });

  it("sets new rows of the pieces shown before reading the layout, which would lay out the rows they replace", async () => {
    await show("a.c", ["one", "two"]);
    const layout = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect");
    try {
      act(() => root.render(<DiffPieces fileKey="a.c" pieces={["ONE", "two"].map((text) => ({ markup: piece(text), rows: 1 }))} />));
      expect(shownTexts()).toEqual(["ONE", "two"]);
      expect(layout).not.toHaveBeenCalled();
    } finally {
      layout.mockRestore();
    }
  });

  it("starts afresh for another file, even where its pieces are the same", async () => {
    await show("a.c", ["one", "two"]);
    const before = rowNodes();
    await show("b.c", ["one"]);
    expect(shownTexts()).toEqual(["one"]);
    expect(rowNodes()[0]).not.toBe(before[0]);
  });

  it("lets newer rows of the same file win over a fill still under way", async () => {
    const older = Array.from({ length: 300 }, (_, i) => `old ${i} `.repeat(100));
    const newer = older.map((text) => text.replace(/old/g, "new"));
    await act(() => root.render(<DiffPieces fileKey="big.c" pieces={older.map((text) => ({ markup: piece(text), rows: 1 }))} />));
    await show("big.c", newer);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(shownTexts()).toEqual(newer);
  });

  it("holds rows only in the pieces near the view, those in view first, and moves them along as the view scrolls", async () => {
    await withLaidOutPage(async (layout) => {
      const { holding, pieces } = showTenPieces();
      // Those in view fill first, in a task of their own, so the first screen waits for no more.
      expect(holding()).toEqual([true, true, false, false, false, false, false, false, false, false]);
      await vi.waitFor(() => expect(holding()).toEqual([true, true, true, false, false, false, false, false, false, false]));
      // An empty piece is as high as its rows, once a filled piece has shown a row's height.
      await vi.waitFor(() => expect(pieces()[9].style.height).toBe("100px"));

      layout.scrolled = 1000;
      host.querySelector(".diff-rows")!.parentElement!.dispatchEvent(new Event("scroll"));
      await vi.waitFor(() => expect(holding()).toEqual([false, false, false, true, true, true, true, true, false, false]));
      expect(pieces()[0].style.height).toBe("100px");
      expect(pieces()[5].textContent).toBe("piece 5");
    });
  });

  it("fills the pieces around the view only after the frame that draws those in view", async () => {
    const frames: FrameRequestCallback[] = [];
    const frame = vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    try {
      await withLaidOutPage(async () => {
        const { holding } = showTenPieces();
        const inView = [true, true, false, false, false, false, false, false, false, false];
        await vi.waitFor(() => expect(holding()).toEqual(inView));
        await new Promise((resolve) => setTimeout(resolve, 20));
        expect(holding()).toEqual(inView);
        frames.splice(0).forEach((callback) => callback(performance.now()));
        await vi.waitFor(() => expect(holding()).toEqual([true, true, true, false, false, false, false, false, false, false]));
      });
    } finally {
      frame.mockRestore();
    }
  });
});

/**
 * Runs `body` on a laid-out page stood in for, on a canvas zoomed to 2: the view is 100 px high
 * (200 on screen), each piece 100 px (200 on screen) under the last, less what `scrolled` says.
 */
async function withLaidOutPage(body: (layout: { scrolled: number }) => Promise<void>) {
  const layout = { scrolled: 0 };
  const rect = (top: number) => ({ top, bottom: top + 200, height: 200, left: 0, right: 200, width: 200, x: 0, y: top }) as DOMRect;
  const boxes = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    if (!this.classList.contains("diff-piece")) return rect(0);
    return rect([...this.parentElement!.children].indexOf(this) * 200 - layout.scrolled);
  });
  const height = vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(100);
  try {
    await body(layout);
  } finally {
    boxes.mockRestore();
    height.mockRestore();
  }
}

/** Ten pieces of five rows each, in a scroller of their own. */
function showTenPieces() {
  const scroller = host.appendChild(document.createElement("div"));
  const texts = Array.from({ length: 10 }, (_, i) => `piece ${i}`);
  act(() => createRoot(scroller).render(<DiffPieces fileKey="a.c" pieces={texts.map((text) => ({ markup: piece(text), rows: 5 }))} />));
  const pieces = () => [...host.querySelectorAll<HTMLElement>(".diff-piece")];
  return { pieces, holding: () => pieces().map((element) => element.childElementCount > 0) };
}
