// Finds the terminal bell in raw output: a BEL outside escape sequences. A BEL that ends an
// operating-system command (a title update, say) is part of that sequence, not a bell, and
// sequences may be split across chunks, so the scanner keeps its place between chunks.

const BEL = "\x07";
const ESC = "\x1b";

/** Where the previous chunk left off. */
type State =
  | "ground"
  | "escape" // after ESC (and any intermediate bytes)
  | "csi" // control sequence: parameters until a final byte
  | "osc" // operating-system command: ended by BEL or ESC "\"
  | "string"; // device control, private message and the like: ended by ESC "\" only

/** Characters that can change the state, per state; everything else is skipped in one jump. */
const INTERESTING: Record<Exclude<State, "escape">, RegExp> = {
  ground: /[\x07\x1b]/g,
  csi: /[\x1b\x18\x1a\x40-\x7e]/g,
  osc: /[\x07\x1b\x18\x1a]/g,
  string: /[\x1b\x18\x1a]/g,
};

export class BellScanner {
  private state: State = "ground";

  /** Feeds one chunk; true when it rings the bell at least once. */
  scan(chunk: string): boolean {
    if (!chunk.includes(BEL)) {
      // Without a BEL only the state at the end matters, and ESC starts over from any state.
      const lastEscape = chunk.lastIndexOf(ESC);
      if (lastEscape >= 0) {
        this.state = "ground";
        this.run(chunk, lastEscape);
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
      if (char === ESC) this.state = "escape";
      else if (char === "\x18" || char === "\x1a") this.state = "ground"; // CAN and SUB cancel a sequence
      else if (this.state === "ground") rang = true; // BEL
      else if (this.state === "osc" || this.state === "csi") this.state = "ground"; // BEL ends an OSC; a final byte a CSI
    }
    return rang;
  }
}

function afterEscape(char: string): State {
  if (char === "[") return "csi";
  if (char === "]") return "osc";
  if (char === "P" || char === "X" || char === "^" || char === "_") return "string";
  if (char === ESC) return "escape";
  const code = char.charCodeAt(0);
  // Intermediate bytes (as in ESC ( B) keep the sequence open; anything else ends it.
  return code >= 0x20 && code <= 0x2f ? "escape" : "ground";
}
