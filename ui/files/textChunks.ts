// Big texts are shown in pieces: each piece is laid out on its own (and skipped while off
// screen), and the pieces are added a few at a time, so no single task holds the page up.

/** A piece ends at the first line end once it holds this many lines or characters. */
export const CHUNK_LINES = 100;
export const CHUNK_CHARS = 8192;
/** A piece holds at most this many characters: a longer line (minified code, a log without line ends) is cut inside. */
export const CHUNK_MAX_CHARS = 16384;

const isHigh = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLow = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/** `at`, or one on when `at` falls between the two halves of a surrogate pair. */
function textCut(text: string, at: number): number {
  return isHigh(text.charCodeAt(at - 1)) && isLow(text.charCodeAt(at)) ? at + 1 : at;
}

/** The highlighter's longest character reference, "&quot;" or "&#x27;". */
const REFERENCE_CHARS = 6;

/** `at`, or past the character reference or surrogate pair it falls inside of. */
function markupCut(text: string, at: number): number {
  const amp = text.lastIndexOf("&", at - 1);
  if (amp >= 0 && at - amp < REFERENCE_CHARS) {
    const semicolon = text.indexOf(";", amp);
    if (semicolon >= at) return semicolon + 1;
  }
  return textCut(text, at);
}

/** Where a line's characters end, before its "\n" or "\r\n": cuts inside a line stay before it, so no piece is a bare line end. */
function contentEnd(text: string, newline: number): number {
  if (newline < 0) return text.length;
  return text.charCodeAt(newline - 1) === 13 ? newline - 1 : newline;
}

/** Where each piece ends: after a line end once the piece is big enough, inside a too long line; the text's end last. */
function chunkEnds(text: string, lines: number, chars: number, most: number): number[] {
  const ends: number[] = [];
  let start = 0;
  let count = 0;
  for (let at = text.indexOf("\n"); ; at = text.indexOf("\n", at + 1)) {
    while (contentEnd(text, at) - start > most) {
      start = textCut(text, start + most);
      ends.push(start);
      count = 0;
    }
    if (at < 0) break;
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

/** The text cut into pieces that join back to it: at line ends, and inside lines longer than `most`. */
export function splitText(text: string, lines = CHUNK_LINES, chars = CHUNK_CHARS, most = CHUNK_MAX_CHARS): string[] {
  let start = 0;
  return chunkEnds(text, lines, chars, most).map((end) => text.slice(start, (start = end)));
}

const TAG = /<span class="[^"]*">|<\/span>/g;

/**
 * The highlighter's markup cut like `splitText` into pieces that are each well formed: spans
 * still open at a cut are closed there and opened again at the start of the next piece.
 */
export function splitMarkup(markup: string, lines = CHUNK_LINES, chars = CHUNK_CHARS, most = CHUNK_MAX_CHARS): string[] {
  const pieces: string[] = [];
  const open: string[] = [];
  let piece = "";
  let count = 0;
  let pieceChars = 0;
  let last = 0;
  const addText = (text: string) => {
    let from = 0;
    const cut = (to: number) => {
      piece += text.slice(from, to) + "</span>".repeat(open.length);
      pieces.push(piece);
      piece = open.join("");
      pieceChars = 0;
      count = 0;
      from = to;
    };
    for (let at = text.indexOf("\n"); ; at = text.indexOf("\n", at + 1)) {
      while (pieceChars + contentEnd(text, at) - from > most) cut(markupCut(text, from + most - pieceChars));
      if (at < 0) break;
      count++;
      if (count >= lines || pieceChars + at + 1 - from >= chars) cut(at + 1);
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

/** The highlighter's markup of a text as one well-formed markup string per line, without line ends. */
export function markupLines(markup: string): string[] {
  // Each line ends in its line end, then the closing tags of the tokens still open there.
  return splitMarkup(markup, 1, Infinity, Infinity).map((line) => line.replace(/\n((?:<\/span>)*)$/, "$1"));
}
