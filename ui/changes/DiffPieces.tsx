// A diff's rows, in pieces of which only those near the view hold their rows; the others are
// empty blocks of the same height. Pieces are filled in view first, with a bound on the time
// spent per task, and again as the view scrolls: a long diff shows its first screen at once and
// never holds the page up. Those around the view wait until the first screen is drawn, so that
// its frame lays out only the rows it shows.
import { useLayoutEffect, useRef } from "react";
import type { RowPiece } from "./diffRows";
import { piecesNearView, staleShownPieces } from "./pieceWindow";

/** Pieces are filled in one task until this much time has gone; the rest follow in later tasks. */
const TASK_BUDGET_MS = 8;
/** A row's height in px until a filled piece tells (the code font's line height). */
const ROW_HEIGHT_GUESS = 18.6;

interface DiffPiecesProps {
  /** Rows of another file start afresh; new rows of the same file replace those shown in place. */
  fileKey: string;
  pieces: readonly RowPiece[];
}

interface Shown {
  fileKey: string;
  /** Each piece's markup in the page, or null for an empty block. */
  filled: (string | null)[];
  rowHeight: number;
}

export default function DiffPieces({ fileKey, pieces }: DiffPiecesProps) {
  const rowsRef = useRef<HTMLDivElement>(null);
  const shown = useRef<Shown>({ fileKey: "", filled: [], rowHeight: ROW_HEIGHT_GUESS });

  useLayoutEffect(() => {
    const rows = rowsRef.current;
    if (!rows) return;
    const scroller = rows.parentElement ?? rows;
    const state = shown.current;
    if (state.fileKey !== fileKey) {
      rows.replaceChildren();
      state.fileKey = fileKey;
      state.filled = [];
    }
    while (rows.childElementCount > pieces.length) rows.lastElementChild!.remove();
    state.filled.length = Math.min(state.filled.length, pieces.length);
    while (rows.childElementCount < pieces.length) {
      rows.appendChild(document.createElement("div")).className = "diff-piece";
      state.filled.push(null);
    }
    const blocks = [...rows.children] as HTMLElement[];
    const sizeEmpty = () =>
      pieces.forEach((piece, index) => {
        if (state.filled[index] === null) blocks[index].style.height = `${piece.rows * state.rowHeight}px`;
      });
    sizeEmpty();

    let timer: ReturnType<typeof setTimeout> | undefined;
    let frame: number | undefined;
    const update = () => {
      timer = undefined;
      frame = undefined;
      // On screen (the canvas may be zoomed) for what is near the view; in the page's own px
      // (offsetHeight) for the heights the blocks keep.
      const spans = blocks.map((block) => block.getBoundingClientRect());
      const measured = state.filled.findIndex((markup, index) => markup !== null && pieces[index].rows > 0);
      if (measured >= 0 && blocks[measured].offsetHeight > 0) {
        const rowHeight = blocks[measured].offsetHeight / pieces[measured].rows;
        if (Math.abs(rowHeight - state.rowHeight) > 0.5) {
          state.rowHeight = rowHeight;
          sizeEmpty();
        }
      }
      const view = scroller.getBoundingClientRect();
      const { inView, nearby } = piecesNearView(spans, view, view.height);
      const near = new Set([...inView, ...nearby]);
      // Pieces far from view give up their rows but keep their height, so nothing moves.
      state.filled.forEach((markup, index) => {
        if (markup === null || near.has(index)) return;
        blocks[index].style.height = `${blocks[index].offsetHeight}px`;
        blocks[index].replaceChildren();
        state.filled[index] = null;
      });
      // The pieces in view fill alone, so the first screen shows after laying out only the rows
      // it holds; those around follow in the next tasks.
      const unfilled = (index: number) => state.filled[index] !== pieces[index].markup;
      const inViewToFill = inView.filter(unfilled);
      const toFill = inViewToFill.length > 0 ? inViewToFill : nearby.filter(unfilled);
      const start = performance.now();
      let filledAny = false;
      for (const index of toFill) {
        if (filledAny && performance.now() - start >= TASK_BUDGET_MS) break;
        blocks[index].innerHTML = pieces[index].markup;
        blocks[index].style.height = "";
        state.filled[index] = pieces[index].markup;
        filledAny = true;
      }
      // Filled pieces take their true height, which may bring others near the view: look again,
      // once the frame is drawn when these were the last rows in view.
      if (!filledAny) return;
      if (inViewToFill.length > 0 && !inViewToFill.some(unfilled)) {
        frame = requestAnimationFrame(() => (timer = setTimeout(update, 0)));
      } else timer = setTimeout(update, 0);
    };
    const onScroll = () => {
      if (timer === undefined && frame === undefined) timer = setTimeout(update, 0);
    };
    // New rows of pieces already shown (the file's colour, often in the same task as its plain
    // rows) replace them before anything is measured: measuring first would lay out the rows
    // about to go, which for a screen of rows costs as much as showing them.
    const stale = staleShownPieces(state.filled, pieces.map((piece) => piece.markup));
    for (const index of stale) {
      blocks[index].innerHTML = pieces[index].markup;
      state.filled[index] = pieces[index].markup;
    }
    if (stale.length > 0) onScroll();
    else update();
    scroller.addEventListener("scroll", onScroll, { passive: true });
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(onScroll);
    resized?.observe(scroller);
    return () => {
      clearTimeout(timer);
      if (frame !== undefined) cancelAnimationFrame(frame);
      scroller.removeEventListener("scroll", onScroll);
      resized?.disconnect();
    };
  }, [fileKey, pieces]);

  return <div className="diff-rows file-code" ref={rowsRef} />;
}
