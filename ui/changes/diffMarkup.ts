// Syntax colour for a diff's lines: each side's lines are highlighted as one text (so that a
// token spanning lines is read right), then cut back into lines.
import { splitMarkup } from "../files/textChunks";
import type { FileDiff } from "./parseDiff";

/** The new side (context and added lines) and the old side (removed lines), as texts. */
export function diffSides(diff: FileDiff): { newText: string; oldText: string } {
  const newLines: string[] = [];
  const oldLines: string[] = [];
  for (const hunk of diff.hunks) {
    for (const line of hunk.lines) (line.kind === "removed" ? oldLines : newLines).push(line.text);
  }
  return { newText: newLines.join("\n"), oldText: oldLines.join("\n") };
}

/** The highlighter's pieces of a text, as one well-formed markup string per line. */
export function markupLines(pieces: readonly string[]): string[] {
  // Each line ends in its line end, then the closing tags of the tokens still open there.
  return splitMarkup(pieces.join(""), 1, Infinity, Infinity).map((line) => line.replace(/\n((?:<\/span>)*)$/, "$1"));
}
