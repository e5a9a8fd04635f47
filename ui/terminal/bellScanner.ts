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

/** The most of one OSC payload kept; the rest of a longer one is skipped, not stored. */
export const OSC_PAYLOAD_LIMIT = 4096;

export class BellScanner {
  private state: State = "ground";
  /** The OSC payload so far, when OSC payloads are wanted. */
  private osc = "";
  /** Where the open OSC payload starts in the current chunk. */
  private oscFrom = 0;

  /** `onOsc` gets each complete OSC payload (cut to OSC_PAYLOAD_LIMIT), e.g. "9;text". */
  constructor(private readonly onOsc?: (payload: string) => void) {}

  /** Feeds one chunk; true when it rings the bell at least once. */
  scan(chunk: string): boolean {
    if (this.onOsc && this.mayHoldOsc(chunk)) {
      this.oscFrom = 0;
      const rang = this.run(chunk, 0);
      if (this.state === "osc") this.keepOsc(chunk, chunk.length);
      return rang;
    }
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

  /**
   * Whether an OSC payload may be open in, or open within, this chunk. Most output has none,
   * and then only the bells and the state at its end matter, which the quicker scan finds.
   */
  private mayHoldOsc(chunk: string): boolean {
    return this.state === "osc" || this.state === "escape" || chunk.includes("\x1b]") || chunk.includes("\x9d");
  }

  private run(chunk: string, from: number): boolean {
    let rang = false;
    let at = from;
    while (at < chunk.length) {
      if (this.state === "escape") {
        this.enter(afterEscape(chunk[at]), at + 1);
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
      // BEL, ST, ESC or any C1 control ends an OSC as the emulator ends it; CAN and SUB drop it.
      if (this.state === "osc" && this.onOsc) {
        this.keepOsc(chunk, found.index);
        const payload = this.osc;
        this.osc = "";
        if (char !== "\x18" && char !== "\x1a") this.onOsc(payload);
      }
      if (char === ESC) this.state = "escape";
      else if (isC1(code)) this.enter(afterC1(code), at);
      else if (char === "\x18" || char === "\x1a") this.state = "ground"; // CAN and SUB cancel a sequence
      else if (this.state === "ground") rang = true; // BEL
      else if (this.state === "osc" || this.state === "csi") this.state = "ground"; // BEL ends an OSC; a final byte a CSI
    }
    return rang;
  }

  /** Moves to `state`; an OSC's payload starts at `from`. */
  private enter(state: State, from: number): void {
    this.state = state;
    if (state === "osc") {
      this.osc = "";
      this.oscFrom = from;
    }
  }

  /** Adds the open payload's text up to `end` in this chunk, within the limit. */
  private keepOsc(chunk: string, end: number): void {
    if (!this.onOsc) return;
    const room = OSC_PAYLOAD_LIMIT - this.osc.length;
    if (room > 0 && end > this.oscFrom) this.osc += chunk.slice(this.oscFrom, Math.min(end, this.oscFrom + room));
    this.oscFrom = end;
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
