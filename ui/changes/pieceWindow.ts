// Which of a diff's row pieces have their rows in the page: those near the view. The rest stay
// empty blocks of their height, so a long diff costs the page no more than a screen or three.

export interface Span {
  top: number;
  bottom: number;
}

export interface NearPieces {
  /** The pieces that meet the view, top to bottom. */
  inView: number[];
  /** Those within the margin below the view, then above it nearest first. */
  nearby: number[];
}

/**
 * The pieces (by their spans, top to bottom) that meet `view`, and those within `margin` of it:
 * the order to give them their rows in.
 */
export function piecesNearView(spans: readonly Span[], view: Span, margin: number): NearPieces {
  const inView: number[] = [];
  const below: number[] = [];
  const above: number[] = [];
  spans.forEach((span, index) => {
    if (span.bottom >= view.top && span.top <= view.bottom) inView.push(index);
    else if (span.top > view.bottom && span.top <= view.bottom + margin) below.push(index);
    else if (span.bottom < view.top && span.bottom >= view.top - margin) above.push(index);
  });
  return { inView, nearby: [...below, ...above.reverse()] };
}

/**
 * The pieces that hold rows (`shown`, null for an empty block) other than those now wanted
 * (`markups`): new rows of the same file, such as its colour, go straight into them.
 */
export function staleShownPieces(shown: readonly (string | null)[], markups: readonly string[]): number[] {
  const stale: number[] = [];
  shown.forEach((markup, index) => {
    if (markup !== null && index < markups.length && markup !== markups[index]) stale.push(index);
  });
  return stale;
}
