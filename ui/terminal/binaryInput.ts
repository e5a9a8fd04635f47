// The emulator hands some mouse reports (the original X10 form, one byte a value) as binary
// input: one character per byte. The session takes text, sent as UTF-8, which carries the
// 7-bit bytes unchanged; a byte past them (a click beyond column 95) cannot be sent as it is.

/** The binary input as text for the session; null when a byte has its eighth bit set. */
export function binaryInputAsText(data: string): string | null {
  return /^[\x00-\x7f]*$/.test(data) ? data : null;
}
