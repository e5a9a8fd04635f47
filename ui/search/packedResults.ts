// A search's answer in the form that crosses from the worker to the page cheaply: all the
// shown text in one string and all the numbers in one typed array (transferred, not copied),
// instead of thousands of small objects that the page would have to copy one by one.
import type { LineMatch, WindowMatches } from "./matchLines";

export interface PackedResults {
  /** Every match's before, match and after text, one after another. */
  text: string;
  /**
   * Per window: its total and how many matches follow; per match: line, fromEnd, and the
   * lengths of its before, match and after text.
   */
  numbers: Int32Array;
}

const WINDOW_FIELDS = 2;
const MATCH_FIELDS = 5;

export function packResults(results: readonly WindowMatches[]): PackedResults {
  const matchCount = results.reduce((sum, r) => sum + r.matches.length, 0);
  const numbers = new Int32Array(results.length * WINDOW_FIELDS + matchCount * MATCH_FIELDS);
  // Appending builds the text in one piece as it goes: quicker here than joining an array of parts.
  let text = "";
  let at = 0;
  for (const { matches, total } of results) {
    numbers[at++] = total;
    numbers[at++] = matches.length;
    for (const m of matches) {
      numbers[at] = m.line;
      numbers[at + 1] = m.fromEnd;
      numbers[at + 2] = m.before.length;
      numbers[at + 3] = m.match.length;
      numbers[at + 4] = m.after.length;
      at += MATCH_FIELDS;
      text += m.before + m.match + m.after;
    }
  }
  return { text, numbers };
}

/** The answer again as one WindowMatches per window; throws on numbers that do not fit the text. */
export function unpackResults({ text, numbers }: PackedResults): WindowMatches[] {
  const results: WindowMatches[] = [];
  let at = 0;
  let offset = 0;
  const take = (length: number) => text.slice(offset, (offset += length));
  while (at < numbers.length) {
    const total = numbers[at++];
    const count = numbers[at++];
    if (count < 0 || at + count * MATCH_FIELDS > numbers.length) throw new Error("packed search results are cut short");
    const matches: LineMatch[] = new Array(count);
    for (let i = 0; i < count; i++, at += MATCH_FIELDS) {
      const line = numbers[at];
      const fromEnd = numbers[at + 1];
      matches[i] = { line, fromEnd, before: take(numbers[at + 2]), match: take(numbers[at + 3]), after: take(numbers[at + 4]) };
    }
    results.push({ matches, total });
  }
  if (offset !== text.length) throw new Error("packed search results do not match their text");
  return results;
}
