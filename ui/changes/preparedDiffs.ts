// The page's work of showing a diff (its lines read, its sides as texts, its rows as markup),
// kept for the last few diffs: a diff shown again, as when files are selected in turn, costs
// only setting the rows in view, not parsing and marking up thousands of rows once more.
import { HIGHLIGHT_LIMIT } from "../files/highlightDecision";
import { highlightInWorker } from "../files/highlighter";
import { languageForPath } from "../files/languageMap";
import { recentResults } from "../files/recentResults";
import type { ChangedFile } from "../git/gitStatus";
import { diffSides } from "./diffMarkup";
import { diffRowPieces, type RowPiece } from "./diffRows";
import { parseDiff, type FileDiff } from "./parseDiff";

/** Diffs kept, and the longest diff text kept: past it, what is made is the larger part of memory. */
export const DIFFS_KEPT = 4;
export const MOST_KEPT_CHARS = 1_000_000;
/** The longest diff made ready before it is shown: reading it is one task of the page's. */
export const MOST_READIED_CHARS = 200_000;

export interface PreparedDiff {
  diff: FileDiff;
  /** The new side (context and added lines) and the old side (removed lines), as texts. */
  newText: string;
  oldText: string;
}

const prepared = recentResults<PreparedDiff>(DIFFS_KEPT);

/** `text` (a diff from git) read into lines, with its sides' texts; the same object for the same text lately. */
export function preparedDiff(text: string): PreparedDiff {
  const known = prepared.get(text);
  if (known) return known;
  const diff = parseDiff(text);
  const made = { diff, ...diffSides(diff) };
  if (text.length <= MOST_KEPT_CHARS) prepared.set(text, made);
  return made;
}

interface MadePieces {
  newMarkup: readonly string[] | null;
  oldMarkup: readonly string[] | null;
  pieces: RowPiece[];
}

const plain = (entry: MadePieces) => entry.newMarkup === null && entry.oldMarkup === null;

// By diff, its rows plain and in the last colour made: a diff shown again shows one of these.
const madePieces = new WeakMap<FileDiff, MadePieces[]>();

/** `diffRowPieces` of `diff` with the given colour, made once for the same diff and colour. */
export function rowPieces(diff: FileDiff, newMarkup: readonly string[] | null, oldMarkup: readonly string[] | null): RowPiece[] {
  const made = madePieces.get(diff) ?? [];
  const known = made.find((entry) => entry.newMarkup === newMarkup && entry.oldMarkup === oldMarkup);
  if (known) return known.pieces;
  const entry = { newMarkup, oldMarkup, pieces: diffRowPieces(diff, newMarkup, oldMarkup) };
  madePieces.set(diff, [...made.filter((other) => plain(other) !== plain(entry)), entry]);
  return entry.pieces;
}

/** A side of a diff as the view colours it: its text, and the path that names its language. */
export interface DiffSide {
  text: string;
  path: string;
  /** Coloured at all: the side has text, no more than the highlighter takes. */
  wanted: boolean;
}

/** The new and the old side of `file`'s diff, as the view has them coloured. */
export function diffSidesOf(file: ChangedFile, { newText, oldText }: PreparedDiff): [DiffSide, DiffSide] {
  const side = (text: string, path: string) => ({ text, path, wanted: text.length > 0 && text.length <= HIGHLIGHT_LIMIT });
  return [side(newText, file.path), side(oldText, file.from ?? file.path)];
}

/**
 * Does ahead what showing `file`'s diff `text` would do first (reads it, has both sides
 * coloured, which the highlighter keeps), so that its first selection shows as fast as a later
 * one. Resolves once the colour is made, or at once for a diff too long to read ahead.
 */
export async function readyDiff(file: ChangedFile, text: string): Promise<void> {
  if (text.length > MOST_READIED_CHARS) return;
  const sides = diffSidesOf(file, preparedDiff(text)).filter((side) => side.wanted);
  // Without a worker the diff is shown uncoloured; nothing to do ahead.
  await Promise.all(sides.map((side) => highlightInWorker(side.text, languageForPath(side.path), true))).catch(() => {});
}
