// Reconstructs the lines typed into a terminal from its input strings, so the workspace
// can recognise commands such as agent launches. It sees keystrokes only, not the shell's
// echo, so it is a best guess: cursor keys arrive as printable leftovers like "[A".

const DEL = 0x7f;

export interface LineCaptureResult {
  /** The unfinished line after this input. */
  buffer: string;
  /** Trimmed, non-empty lines committed by CR or LF, in order. */
  committed: string[];
}

/** Feeds one input string, code point by code point, to the line buffer. */
export function captureLine(buffer: string, input: string): LineCaptureResult {
  const committed: string[] = [];
  let line = buffer;
  for (const char of input) {
    const code = char.codePointAt(0)!;
    if (char === "\r" || char === "\n") {
      const trimmed = line.trim();
      if (trimmed !== "") committed.push(trimmed);
      line = "";
    } else if (code === DEL) {
      line = withoutLastCodePoint(line);
    } else if (code >= 0x20) {
      line += char;
    }
    // Other control characters (ESC, TAB, ...) are ignored.
  }
  return { buffer: line, committed };
}

function withoutLastCodePoint(text: string): string {
  if (text === "") return text;
  const last = text.charCodeAt(text.length - 1);
  const isLowSurrogate = last >= 0xdc00 && last <= 0xdfff;
  const before = text.length >= 2 ? text.charCodeAt(text.length - 2) : 0;
  const isPair = isLowSurrogate && before >= 0xd800 && before <= 0xdbff;
  return text.slice(0, text.length - (isPair ? 2 : 1));
}
