// A diff as markup, in pieces of a bounded number of rows: each piece is one block the page sets
// and lays out at once (and leaves out while far from view), so a long diff costs little to show.
import type { FileDiff } from "./parseDiff";

export const ROWS_PER_PIECE = 25;

export interface RowPiece {
  markup: string;
  rows: number;
}

const escapeText = (text: string) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

const SIGN = { added: "+", removed: "-", context: " " } as const;

/**
 * The rows of `diff` as markup pieces: hunk headers, then each line with its old and new numbers,
 * its sign and its text, coloured by `newMarkup` (context and added lines, in order) and
 * `oldMarkup` (removed lines) when given. A line without a line end is followed by a note.
 */
export function diffRowPieces(diff: FileDiff, newMarkup: readonly string[] | null, oldMarkup: readonly string[] | null): RowPiece[] {
  const pieces: RowPiece[] = [];
  let piece = "";
  let rows = 0;
  const add = (row: string) => {
    piece += row;
    if (++rows < ROWS_PER_PIECE) return;
    pieces.push({ markup: piece, rows });
    piece = "";
    rows = 0;
  };
  let newIndex = 0;
  let oldIndex = 0;
  for (const hunk of diff.hunks) {
    add(`<div class="diff-hunk">${escapeText(hunk.header)}</div>`);
    for (const line of hunk.lines) {
      const markup = line.kind === "removed" ? oldMarkup?.[oldIndex++] : newMarkup?.[newIndex++];
      add(
        `<div class="diff-line diff-${line.kind}"><span class="diff-number">${line.oldNumber ?? ""}</span>` +
          `<span class="diff-number">${line.newNumber ?? ""}</span><span class="diff-sign">${SIGN[line.kind]}</span>` +
          `<span class="diff-code">${markup ?? escapeText(line.text)}</span></div>`,
      );
      if (line.noNewline) {
        add(`<div class="diff-line diff-note"><span class="diff-number"></span><span class="diff-number"></span>` +
          `<span class="diff-sign"></span><span class="diff-code">No newline at end of file</span></div>`);
      }
    }
  }
  if (piece !== "") pieces.push({ markup: piece, rows });
  return pieces;
}
