// A diff's rows, set into the page a piece at a time, those in view first, with a bound on the
// time spent per task: a long diff shows its first screen at once and never holds the page up.
import { useLayoutEffect, useRef } from "react";
import { firstPieceInView, piecesToSet } from "./pieceFill";

/** Pieces are set in one task until this much time has gone; the rest follow in later tasks. */
const TASK_BUDGET_MS = 8;

interface DiffPiecesProps {
  /** Rows of another file start afresh; new rows of the same file replace those shown in place. */
  fileKey: string;
  pieces: readonly string[];
}

export default function DiffPieces({ fileKey, pieces }: DiffPiecesProps) {
  const rowsRef = useRef<HTMLDivElement>(null);
  const shown = useRef<{ fileKey: string; pieces: string[] }>({ fileKey: "", pieces: [] });

  useLayoutEffect(() => {
    const rows = rowsRef.current;
    if (!rows) return;
    if (shown.current.fileKey !== fileKey) {
      rows.replaceChildren();
      shown.current = { fileKey, pieces: [] };
    }
    const current = shown.current.pieces;
    while (rows.childElementCount > pieces.length) rows.lastElementChild!.remove();
    current.length = Math.min(current.length, pieces.length);

    const viewTop = (rows.parentElement ?? rows).getBoundingClientRect().top;
    const bottoms = [...rows.children].map((piece) => piece.getBoundingClientRect().bottom);
    const order = piecesToSet(current, pieces, firstPieceInView(bottoms, viewTop));
    let next = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const setSome = () => {
      const start = performance.now();
      do {
        const index = order[next++];
        // New pieces come in order after those already there.
        const piece = (rows.children[index] as HTMLElement | undefined) ?? rows.appendChild(document.createElement("div"));
        piece.className = "diff-piece";
        piece.innerHTML = pieces[index];
        current[index] = pieces[index];
      } while (next < order.length && performance.now() - start < TASK_BUDGET_MS);
      if (next < order.length) timer = setTimeout(setSome, 0);
    };
    if (order.length > 0) setSome();
    return () => clearTimeout(timer);
  }, [fileKey, pieces]);

  return <div className="diff-rows file-code" ref={rowsRef} />;
}
