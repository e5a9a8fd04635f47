// Which of a diff's row pieces to set into the page, and in what order: those in view first,
// so that new colour or content reaches the screen in the first task and the rest follows.

/** The first piece whose bottom lies below `viewTop`, the pieces given by their bottoms from the top; 0 when none. */
export function firstPieceInView(bottoms: readonly number[], viewTop: number): number {
  const index = bottoms.findIndex((bottom) => bottom > viewTop);
  return index < 0 ? 0 : index;
}

/**
 * The indexes of the pieces of `next` that differ from those `shown`: from `first` to the end,
 * then those above `first` (nearest first). Pieces past the end of `shown` always differ.
 */
export function piecesToSet(shown: readonly string[], next: readonly string[], first: number): number[] {
  const start = Math.min(Math.max(first, 0), next.length);
  const order: number[] = [];
  for (let index = start; index < next.length; index++) if (shown[index] !== next[index]) order.push(index);
  for (let index = start - 1; index >= 0; index--) if (shown[index] !== next[index]) order.push(index);
  return order;
}
