// Finds the terminal bell in raw output: a BEL outside escape sequences. A BEL that ends an
// operating-system command (a title update, say) is part of that sequence, not a bell, and
// sequences may be split across chunks, so the scanner keeps its place between chunks.
// The output is decoded text, and the emulator parses U+0080–U+009F as C1 controls, so the
// 8-bit forms (CSI, OSC, DCS, SOS, PM, APC, ST) open and end sequences here just as theirs do.

const BEL = "\x07";
const ESC = "\x1b";

/** Where the previous chunk left off. */
type State =
  | "ground"
  | "escape" // after ESC (and any intermediate bytes)
  | "csi" // control sequence: parameters until a final byte
  | "osc" // operating-system command: ended by BEL or ST
  | "string"; // device control, private message and the like: ended by ST only

/** Characters that can change the state, per state; everything else is skipped in one jump. */
const INTERESTING: Record<Exclude<State, "escape">, RegExp> = {
  ground: /[\x07\x1b\x80-\x9f]/g,
  csi: /[\x1b\x18\x1a\x40-\x7e\x80-\x9f]/g,
  osc: /[\x07\x1b\x18\x1a\x80-\x9f]/g,
  string: /[\x1b\x18\x1a\x80-\x9f]/g,
};

const isC1 = (code: number) => code >= 0x80 && code <= 0x9f;

/** Where the last ESC or C1 control is, -1 without one: each starts over from any state. */
function lastRestart(chunk: string): number {
  for (let at = chunk.length - 1; at >= 0; at--) {
    const code = chunk.charCodeAt(at);
    if (code === 0x1b || isC1(code)) return at;
  }
  return -1;
}

export class BellScanner {
  private state: State = "ground";

  /** Feeds one chunk; true when it rings the bell at least once. */
  scan(chunk: string): boolean {
    if (!chunk.includes(BEL)) {
      // Without a BEL only the state at the end matters.
      const restart = lastRestart(chunk);
      if (restart >= 0) {
        this.state = "ground";
        this.run(chunk, restart);
      } else if (this.state !== "ground") {
        this.run(chunk, 0);
      }
      return false;
    }
    return this.run(chunk, 0);
  }

  private run(chunk: string, from: number): boolean {
    let rang = false;
    let at = from;
    while (at < chunk.length) {
      if (this.state === "escape") {
        this.state = afterEscape(chunk[at]);
        at += 1;
        continue;
      }
      const pattern = INTERESTING[this.state];
      pattern.lastIndex = at;
      const found = pattern.exec(chunk);
      if (!found) break;
      at = found.index + 1;
      const char = found[0];
      const code = char.charCodeAt(0);
      if (char === ESC) this.state = "escape";
      else if (isC1(code)) this.state = afterC1(code);
      else if (char === "\x18" || char === "\x1a") this.state = "ground"; // CAN and SUB cancel a sequence
      else if (this.state === "ground") rang = true; // BEL
      else if (this.state === "osc" || this.state === "csi") this.state = "ground"; // BEL ends an OSC; a final byte a CSI
    }
    return rang;
  }
}

/** A C1 control opens its sequence or string; ST ends one, and the rest cancel one as CAN does. */
function afterC1(code: number): State {
  if (code === 0x9b) return "csi";
  if (code === 0x9d) return "osc";
  if (code === 0x90 || code === 0x98 || code === 0x9e || code === 0x9f) return "string";
  return "ground";
}

function afterEscape(char: string): State {
  if (char === "[") return "csi";
  if (char === "]") return "osc";
  if (char === "P" || char === "X" || char === "^" || char === "_") return "string";
  if (char === ESC) return "escape";
  const code = char.charCodeAt(0);
  if (isC1(code)) return afterC1(code);
  // Intermediate bytes (as in ESC ( B) keep the sequence open; anything else ends it.
  return code >= 0x20 && code <= 0x2f ? "escape" : "ground";
}
