import { useLayoutEffect, useRef } from "react";

/** Roughly how much text is added to the page per task. */
const BATCH_CHARS = 16384;

interface ChunkedTextProps {
  /** Plain text pieces, or well-formed markup pieces when `markup` is set. */
  pieces: readonly string[];
  markup: boolean;
  className: "file-text" | "file-code";
}

/**
 * A preformatted block (with a code element for highlighted text) that shows its pieces in
 * order. The first batch is there at once; the rest follow in later tasks.
 */
export default function ChunkedText({ pieces, markup, className }: ChunkedTextProps) {
  const blockRef = useRef<HTMLPreElement>(null);
  const codeRef = useRef<HTMLElement>(null);

  useLayoutEffect(() => {
    const target = codeRef.current ?? blockRef.current;
    if (!target) return;
    target.replaceChildren();
    let next = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const addBatch = () => {
      let added = 0;
      while (next < pieces.length && added < BATCH_CHARS) {
        const piece = document.createElement("span");
        piece.className = "file-chunk";
        if (markup) piece.innerHTML = pieces[next];
        else piece.textContent = pieces[next];
        target.appendChild(piece);
        added += pieces[next].length;
        next++;
      }
      if (next < pieces.length) timer = setTimeout(addBatch, 0);
    };
    addBatch();
    return () => clearTimeout(timer);
  }, [pieces, markup]);

  return <pre className={className} ref={blockRef}>{className === "file-code" && <code ref={codeRef} />}</pre>;
}
