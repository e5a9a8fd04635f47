// Per-session log of recent plain-text output lines, read by agent tracking to recognise
// which agent runs in a terminal.
import { toPlainText } from "./plainText";

export const LOG_LINE_CAP = 2000;
export const DEFAULT_RECENT_LINE_COUNT = 50;
/**
 * The most characters kept of one line, the unfinished tail included: a program that prints
 * megabytes without a line break must not grow the log with it. The newest characters stay.
 */
export const LOG_LINE_LENGTH_CAP = 64 * 1024;

const capped = (line: string) => (line.length > LOG_LINE_LENGTH_CAP ? line.slice(-LOG_LINE_LENGTH_CAP) : line);

interface LogRecord {
  /**
   * Complete lines, oldest first. Only the last LOG_LINE_CAP count; older ones are cut
   * away in batches, since dropping one line from the front per line is costly.
   */
  lines: string[];
  /** Text after the last line break: the unfinished last line. */
  tail: string;
  /** Complete lines no longer held; with `lines.length`, the position of the log's end. */
  dropped: number;
}

export interface RecentOutput {
  lines: string[];
  text: string;
}

/**
 * Raw output held back before it is turned into lines. Each chunk converts on its own, so only
 * the newest chunks that hold a full log's worth of lines need converting: under a flood most
 * output is never converted at all.
 */
const UNREAD_LIMIT = 1 << 20;

interface Unread {
  chunks: string[];
  size: number;
}

/** Every line a log holds, for reading them all at once. */
export interface LogLines {
  /** Complete lines, oldest first. */
  lines: readonly string[];
  /** The unfinished last line. */
  tail: string;
  /** How many complete lines came before `lines[0]`: the first line's position. */
  first: number;
}

/** What a log holds: the text it converted, and the raw output after it, not converted yet. */
export interface HeldLog {
  /** Null when nothing was converted (or nothing visible came of it). */
  converted: LogLines | null;
  /** Raw chunks, oldest first. */
  unread: readonly string[];
}

export class OutputLog {
  private readonly records = new Map<string, LogRecord>();
  private readonly unread = new Map<string, Unread>();

  /** `convert` turns one raw chunk into text lines (LF-separated); by default printable ASCII. */
  constructor(private readonly convert: (chunk: string) => string = toPlainText) {}

  /** Adds one raw output chunk; a chunk without visible text creates and changes nothing. */
  append(sessionId: string, chunk: string): void {
    let unread = this.unread.get(sessionId);
    if (!unread) this.unread.set(sessionId, (unread = { chunks: [], size: 0 }));
    unread.chunks.push(chunk);
    unread.size += chunk.length;
    if (unread.size > UNREAD_LIMIT) this.catchUp(sessionId);
  }

  /** Turns the held chunks into lines, skipping those whose lines would all be cut away. */
  private catchUp(sessionId: string): void {
    const unread = this.unread.get(sessionId);
    if (!unread) return;
    this.unread.delete(sessionId);
    const texts: string[] = [];
    let breaks = 0;
    let index = unread.chunks.length;
    while (index > 0 && breaks <= LOG_LINE_CAP) {
      const plain = this.convert(unread.chunks[--index]);
      texts.push(plain);
      for (let at = plain.indexOf("\n"); at !== -1; at = plain.indexOf("\n", at + 1)) breaks++;
    }
    // With more line breaks than the log keeps, the older text cannot reach a kept line, and
    // the line cut by the first kept chunk is itself cut away by the cap. The skipped lines
    // still move the position on: at least a log's worth of them went by.
    if (index > 0) this.records.set(sessionId, { lines: [], tail: "", dropped: this.endOf(sessionId) + LOG_LINE_CAP });
    for (let i = texts.length - 1; i >= 0; i--) this.appendPlain(sessionId, texts[i]);
  }

  private appendPlain(sessionId: string, plain: string): void {
    if (plain === "") return;
    let record = this.records.get(sessionId);
    if (!record) {
      record = { lines: [], tail: "", dropped: 0 };
      this.records.set(sessionId, record);
    }
    const pieces = plain.split("\n");
    if (pieces.length === 1) {
      record.tail = capped(record.tail + plain);
      return;
    }
    pieces[0] = record.tail + pieces[0];
    record.tail = capped(pieces.pop()!);
    const start = Math.max(0, pieces.length - LOG_LINE_CAP);
    record.dropped += start;
    for (let i = start; i < pieces.length; i++) record.lines.push(capped(pieces[i]));
    if (record.lines.length > 2 * LOG_LINE_CAP) {
      record.dropped += record.lines.length - LOG_LINE_CAP;
      record.lines = record.lines.slice(-LOG_LINE_CAP);
    }
  }

  private endOf(sessionId: string): number {
    const record = this.records.get(sessionId);
    return record ? record.dropped + record.lines.length : 0;
  }

  /** How many complete lines the session has produced so far: a mark for `since`. */
  position(sessionId: string): number {
    this.catchUp(sessionId);
    return this.endOf(sessionId);
  }

  /**
   * The complete lines that came after `position` (an earlier `position()`), at most the last
   * max(1, count) of them; lines cut away by the cap are simply missing.
   */
  since(sessionId: string, position: number, count: number): RecentOutput {
    this.catchUp(sessionId);
    const record = this.records.get(sessionId);
    if (!record) return { lines: [], text: "" };
    const first = Math.max(position - record.dropped, record.lines.length - Math.max(1, count), 0);
    const lines = record.lines.slice(first);
    return { lines, text: lines.join("\n") };
  }

  /**
   * The last max(1, count) complete lines, at most LOG_LINE_CAP; the unfinished tail is
   * never included.
   */
  recent(sessionId: string, count: number = DEFAULT_RECENT_LINE_COUNT): RecentOutput {
    this.catchUp(sessionId);
    const record = this.records.get(sessionId);
    if (!record) return { lines: [], text: "" };
    const lines = record.lines.slice(-Math.min(LOG_LINE_CAP, Math.max(1, count)));
    return { lines, text: lines.join("\n") };
  }

  /** Every line held for the session, the unfinished tail too; null for a session without text. */
  all(sessionId: string): LogLines | null {
    this.catchUp(sessionId);
    return this.linesOf(sessionId);
  }

  /** The record's last LOG_LINE_CAP lines, its tail and their position, converting nothing. */
  private linesOf(sessionId: string): LogLines | null {
    const record = this.records.get(sessionId);
    if (!record) return null;
    const start = Math.max(0, record.lines.length - LOG_LINE_CAP);
    return { lines: record.lines.slice(start), tail: record.tail, first: record.dropped + start };
  }

  /**
   * What all() gives, handed over: the log then keeps only the unfinished tail and the position,
   * so that a holder of the lines elsewhere does not keep them twice.
   */
  take(sessionId: string): LogLines | null {
    const held = this.all(sessionId);
    const record = this.records.get(sessionId);
    if (record) {
      record.dropped += record.lines.length;
      record.lines = [];
    }
    return held;
  }

  /**
   * What the log holds for the session, converting nothing now: its lines and tail as all()
   * would give them before the chunks not yet turned into lines, and those chunks as they came.
   */
  held(sessionId: string): HeldLog {
    return { converted: this.linesOf(sessionId), unread: this.unread.get(sessionId)?.chunks ?? [] };
  }

  /**
   * Starts the session's log over at `position` complete lines with `tail` unfinished and no
   * lines held: for a holder that keeps the lines before it elsewhere, and hands this log only
   * what follows them.
   */
  resume(sessionId: string, position: number, tail: string): void {
    this.unread.delete(sessionId);
    this.records.set(sessionId, { lines: [], tail: capped(tail), dropped: position });
  }

  /** Sessions with anything held. */
  sessions(): string[] {
    return [...new Set([...this.records.keys(), ...this.unread.keys()])];
  }

  /** Drops everything held for the session: its lines, its tail and its unconverted chunks. */
  remove(sessionId: string): void {
    this.records.delete(sessionId);
    this.unread.delete(sessionId);
  }

  clear(): void {
    this.records.clear();
    this.unread.clear();
  }
}
