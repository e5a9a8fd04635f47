// Big texts are shown in pieces: each piece is laid out on its own (and skipped while off
// screen), and the pieces are added a few at a time, so no single task holds the page up.

/** A piece ends at the first line end once it holds this many lines or characters. */
export const CHUNK_LINES = 100;
export const CHUNK_CHARS = 8192;

/** Where each piece ends: after a line end, once the piece is big enough; the text's end last. */
function chunkEnds(text: string, lines: number, chars: number): number[] {
  const ends: number[] = [];
  let start = 0;
  let count = 0;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) {
    count++;
    if (count >= lines || at + 1 - start >= chars) {
      ends.push(at + 1);
      start = at + 1;
      count = 0;
    }
  }
  if (start < text.length || ends.length === 0) ends.push(text.length);
  return ends;
}

/** The text cut at line ends into pieces that join back to it. */
export function splitText(text: string, lines = CHUNK_LINES, chars = CHUNK_CHARS): string[] {
  let start = 0;
  return chunkEnds(text, lines, chars).map((end) => text.slice(start, (start = end)));
}

const TAG = /<span class="[^"]*">|<\/span>/g;

/**
 * The highlighter's markup cut at line ends into pieces that are each well formed: spans
 * still open at a cut are closed there and opened again at the start of the next piece.
 */
export function splitMarkup(markup: string, lines = CHUNK_LINES, chars = CHUNK_CHARS): string[] {
  const pieces: string[] = [];
  const open: string[] = [];
  let piece = "";
  let count = 0;
  let pieceChars = 0;
  let last = 0;
  const addText = (text: string) => {
    let from = 0;
    for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) {
      count++;
      if (count >= lines || pieceChars + at + 1 - from >= chars) {
        piece += text.slice(from, at + 1) + "</span>".repeat(open.length);
        pieces.push(piece);
        piece = open.join("");
        pieceChars = 0;
        count = 0;
        from = at + 1;
      }
    }
    piece += text.slice(from);
    pieceChars += text.length - from;
  };
  for (const match of markup.matchAll(TAG)) {
    addText(markup.slice(last, match.index));
    if (match[0] === "</span>") open.pop();
    else open.push(match[0]);
    piece += match[0];
    last = match.index + match[0].length;
  }
  addText(markup.slice(last));
  if (piece !== open.join("") || pieces.length === 0) pieces.push(piece + "</span>".repeat(open.length));
  return pieces;
}
