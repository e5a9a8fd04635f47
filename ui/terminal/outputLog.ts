// Per-session log of recent plain-text output lines, read by agent tracking to recognise
// which agent runs in a terminal.
import { toPlainText } from "./plainText";

export const LOG_LINE_CAP = 2000;
export const DEFAULT_RECENT_LINE_COUNT = 50;

interface LogRecord {
  /**
   * Complete lines, oldest first. Only the last LOG_LINE_CAP count; older ones are cut
   * away in batches, since dropping one line from the front per line is costly.
   */
  lines: string[];
  /** Text after the last line break: the unfinished last line. */
  tail: string;
}

export interface RecentOutput {
  lines: string[];
  text: string;
}

export class OutputLog {
  private readonly records = new Map<string, LogRecord>();

  /** Adds one raw output chunk; a chunk without visible text creates and changes nothing. */
  append(sessionId: string, chunk: string): void {
    const plain = toPlainText(chunk);
    if (plain === "") return;
    let record = this.records.get(sessionId);
    if (!record) {
      record = { lines: [], tail: "" };
      this.records.set(sessionId, record);
    }
    // Split only the new text so a long unfinished line is never re-scanned per chunk.
    const pieces = plain.split("\n");
    if (pieces.length === 1) {
      record.tail += plain;
      return;
    }
    pieces[0] = record.tail + pieces[0];
    record.tail = pieces.pop()!;
    // A chunk with more lines than the cap only needs its own last ones.
    const start = Math.max(0, pieces.length - LOG_LINE_CAP);
    for (let i = start; i < pieces.length; i++) record.lines.push(pieces[i]);
    if (record.lines.length > 2 * LOG_LINE_CAP) record.lines = record.lines.slice(-LOG_LINE_CAP);
  }

  /**
   * The last max(1, count) complete lines, at most LOG_LINE_CAP; the unfinished tail is
   * never included.
   */
  recent(sessionId: string, count: number = DEFAULT_RECENT_LINE_COUNT): RecentOutput {
    const record = this.records.get(sessionId);
    if (!record) return { lines: [], text: "" };
    const lines = record.lines.slice(-Math.min(LOG_LINE_CAP, Math.max(1, count)));
    return { lines, text: lines.join("\n") };
  }

  clear(): void {
    this.records.clear();
  }
}
