// Whether a file the extension says nothing about is text, from its first bytes.
import type { FilePart } from "./filePart";

/** How much of a file of unknown kind is read to tell text from binary. */
export const SNIFF_BYTES = 8192;

/** Text when every byte was valid UTF-8 and none is NUL. */
export function looksLikeText(head: FilePart): boolean {
  return head.utf8 && !head.text.includes("\u0000");
}
