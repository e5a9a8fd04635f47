// Turns raw terminal output into printable ASCII text for the per-session output log.
// Six whole-chunk replacements, no per-character loop: this runs on every output event.

/** ESC [ parameters, intermediates, final byte: colours, cursor movement, erasing. */
const CONTROL_SEQUENCE = /\x1b\[[0-?]*[ -/]*[@-~]/g;
/**
 * ESC ] ... terminated by BEL or ESC \ (titles, hyperlinks). The run holds no BEL, so it
 * ends at the first BEL when there is one, else at the chunk's last ESC \.
 */
const OPERATING_SYSTEM_COMMAND = /\x1b\][^\x07]*(\x07|\x1b\\)/g;
/** ESC plus one character in @..Z or \.._ ("[" is excluded; "]" is included). */
const TWO_CHARACTER_ESCAPE = /\x1b[@-Z\\-_]/g;
const CRLF = /\r\n/g;
const CR = /\r/g;
/** Anything but TAB, LF and printable ASCII, including non-ASCII text and stray ESCs. */
const NON_PRINTABLE = /[^\x09\x0A\x20-\x7E]/g;

/** Plain text of one chunk; sequences split across chunks are not recognised. */
export function toPlainText(chunk: string): string {
  return chunk
    .replace(CONTROL_SEQUENCE, "")
    .replace(OPERATING_SYSTEM_COMMAND, "")
    .replace(TWO_CHARACTER_ESCAPE, "")
    .replace(CRLF, "\n")
    .replace(CR, "\n")
    .replace(NON_PRINTABLE, "");
}
