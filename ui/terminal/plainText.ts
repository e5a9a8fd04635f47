// Turns raw terminal output into plain text: printable ASCII for the per-session output log,
// and Unicode text for the search across windows. Whole-chunk replacements, no per-character
// loop: this runs on every output event.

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

/** Control characters (C0 but TAB and LF, DEL, C1), stray ESCs among them. */
const CONTROL_CHARACTER = /[\x00-\x08\x0B-\x1F\x7F-\x9F]/g;

/** Text lines of one chunk, escapes gone and line ends made LF; sequences split across chunks are not recognised. */
function withoutEscapes(chunk: string): string {
  return chunk
    .replace(CONTROL_SEQUENCE, "")
    .replace(OPERATING_SYSTEM_COMMAND, "")
    .replace(TWO_CHARACTER_ESCAPE, "")
    .replace(CRLF, "\n")
    .replace(CR, "\n");
}

/** Plain ASCII text of one chunk; sequences split across chunks are not recognised. */
export function toPlainText(chunk: string): string {
  return withoutEscapes(chunk).replace(NON_PRINTABLE, "");
}

/**
 * Searchable text of one chunk: as `toPlainText`, but every printable character stays, in its
 * composed form (NFC), so that a query finds "é" however the program wrote it.
 */
export function toSearchText(chunk: string): string {
  return withoutEscapes(chunk).replace(CONTROL_CHARACTER, "").normalize("NFC");
}
