// Syntax colour for a diff's lines: each side's lines are highlighted as one text (so that a
// token spanning lines is read right), then cut back into lines.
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
