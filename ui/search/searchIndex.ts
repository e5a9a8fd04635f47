// The worker's copy of what can be searched: each session's output, as lines kept like the
// page's own output log (the same line and length caps), and the text of each open file
// viewer, each held as its lines joined. It answers a search over the sources asked for, in the order asked. While the query
// stays the same (new output asks again every few hundred milliseconds), only the sources whose
// text changed since are matched again.
import { LOG_LINE_LENGTH_CAP, OutputLog } from "../terminal/outputLog";
import { toSearchText } from "../terminal/plainText";
import { appendLines, joinLines, NO_LINES, type JoinedLines } from "./joinedLines";
import { matchJoined, type LinePattern, type WindowMatches } from "./matchLines";

export type SourceKind = "output" | "file";

export interface SearchSource {
  kind: SourceKind;
  /** A session id for output, a window id for a file. */
  key: string;
}

/** A source's key in tables of all sources. */
export const sourceKey = (kind: SourceKind, key: string) => `${kind}:${key}`;

export class SearchIndex {
  /** Output not yet joined: lines since the last search, and each session's unfinished line. */
  private readonly output: OutputLog;
  private readonly joined = new Map<string, JoinedLines>();
  private readonly files = new Map<string, JoinedLines>();
  /** A number per source that changes whenever its text does. */
  private readonly versions = new Map<string, number>();
  private clock = 0;
  /** What the last query found per source, and at which version of its text. */
  private found = new Map<string, { version: number; matches: WindowMatches }>();
  private foundFor = "";

  /** `convert`: raw output to searchable text, one chunk at a time. */
  constructor(convert: (chunk: string) => string = toSearchText) {
    this.output = new OutputLog(convert);
  }

  private changed(kind: SourceKind, key: string): void {
    this.versions.set(sourceKey(kind, key), ++this.clock);
  }

  private forgotten(kind: SourceKind, key: string): void {
    this.versions.delete(sourceKey(kind, key));
    this.found.delete(sourceKey(kind, key));
  }

  appendOutput(sessionId: string, chunk: string): void {
    this.output.append(sessionId, chunk);
    this.changed("output", sessionId);
  }

  /**
   * The session's lines and unfinished line, given as they are kept: they replace what was held
   * for it, and output appended later follows them.
   */
  setOutput(sessionId: string, lines: JoinedLines, tail: string): void {
    this.output.resume(sessionId, lines.first + lines.starts.length, tail);
    this.joined.set(sessionId, lines);
    this.changed("output", sessionId);
  }

  forgetOutput(sessionId: string): void {
    this.output.remove(sessionId);
    this.joined.delete(sessionId);
    this.forgotten("output", sessionId);
  }

  /** A file's text as lines; very long lines are cut as output lines are. */
  setFile(windowId: string, text: string): void {
    const lines = text.split(/\r?\n/).map((line) => (line.length > LOG_LINE_LENGTH_CAP ? line.slice(0, LOG_LINE_LENGTH_CAP) : line));
    this.files.set(windowId, joinLines(lines, 0));
    this.changed("file", windowId);
  }

  forgetFile(windowId: string): void {
    this.files.delete(windowId);
    this.forgotten("file", windowId);
  }

  /** The session's lines joined, with the newest taken over from the log; its unfinished line. */
  private joinOutput(sessionId: string): { joined: JoinedLines; tail: string } | null {
    const taken = this.output.take(sessionId);
    if (!taken) return null;
    const earlier = this.joined.get(sessionId) ?? NO_LINES;
    const joined = taken.lines.length > 0 ? appendLines(earlier, taken.lines, taken.first) : earlier;
    this.joined.set(sessionId, joined);
    return { joined, tail: taken.tail };
  }

  /**
   * Matches per source, in the order given; a source with nothing held has none. `moving` is
   * called after each source matched and, for an expression, every few dozen lines within one.
   * Output that arrived since the last search is made into lines source by source, just before
   * its matching: a runaway expression in the first windows is met before the others' output
   * (every log, for a worker just started) is converted. `converted` is called after each
   * source's output was made into lines, before its matching.
   */
  search(sources: readonly SearchSource[], query: LinePattern, moving: () => void = () => {}, converted: () => void = () => {}): WindowMatches[] {
    const asked = `${query.literal}/${query.pattern.flags}/${query.pattern.source}`;
    if (asked !== this.foundFor) {
      this.found = new Map();
      this.foundFor = asked;
    }
    return sources.map((source) => {
      const key = sourceKey(source.kind, source.key);
      const version = this.versions.get(key) ?? 0;
      const earlier = this.found.get(key);
      if (earlier && earlier.version === version) return earlier.matches;
      const matches = this.searchOne(source, query, moving, converted);
      this.found.set(key, { version, matches });
      moving();
      return matches;
    });
  }

  private searchOne(source: SearchSource, query: LinePattern, moving: () => void, converted: () => void): WindowMatches {
    if (source.kind === "file") return matchJoined(this.files.get(source.key) ?? NO_LINES, "", query, moving);
    const held = this.joinOutput(source.key);
    if (!held) return { matches: [], total: 0 };
    converted();
    // The unfinished last line (a prompt, a progress line) is on the screen too.
    return matchJoined(held.joined, held.tail, query, moving);
  }
}
