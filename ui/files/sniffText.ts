// Whether a file the extension says nothing about is text, from its first bytes. The core hands
// text reads back as UTF-8, putting U+FFFD where the bytes were not valid UTF-8.

/** How much of a file of unknown kind is read to tell text from binary. */
export const SNIFF_BYTES = 8192;

const REPLACEMENT = "\uFFFD";

function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

/**
 * Text when there is no NUL and every byte was valid UTF-8. A read cut at the limit may split
 * the last character, so one U+FFFD right at the cut is not held against it.
 */
export function looksLikeText(head: string): boolean {
  if (head.includes("\u0000")) return false;
  const cut = head.endsWith(REPLACEMENT) && utf8Length(head) >= SNIFF_BYTES;
  const body = cut ? head.slice(0, -1) : head;
  return !body.includes(REPLACEMENT);
}

/** Whether the sniffed bytes are the whole file: fewer came back than were asked for. */
export function isWholeFile(head: string): boolean {
  return utf8Length(head) < SNIFF_BYTES;
}
