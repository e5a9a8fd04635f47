// The worker's copy of what can be searched: each session's output, as lines kept like the
// page's own output log (the same line and length caps), and the text of each open file
// viewer. It answers a search over the sources asked for, in the order asked.
import { LOG_LINE_LENGTH_CAP, OutputLog } from "../terminal/outputLog";
import { toSearchText } from "../terminal/plainText";
import { matchQuery, type LinePattern, type WindowMatches } from "./matchLines";

export type SourceKind = "output" | "file";

export interface SearchSource {
  kind: SourceKind;
  /** A session id for output, a window id for a file. */
  key: string;
}

export class SearchIndex {
  private readonly output = new OutputLog(toSearchText);
  private readonly files = new Map<string, readonly string[]>();

  appendOutput(sessionId: string, chunk: string): void {
    this.output.append(sessionId, chunk);
  }

  forgetOutput(sessionId: string): void {
    this.output.remove(sessionId);
  }

  /** A file's text as lines; very long lines are cut as output lines are. */
  setFile(windowId: string, text: string): void {
    this.files.set(
      windowId,
      text.split(/\r?\n/).map((line) => (line.length > LOG_LINE_LENGTH_CAP ? line.slice(0, LOG_LINE_LENGTH_CAP) : line)),
    );
  }

  forgetFile(windowId: string): void {
    this.files.delete(windowId);
  }

  /**
   * Turns output that arrived since the last search into lines. Done before the matching, so
   * that only the matching counts against a search's time budget.
   */
  prepare(sources: readonly SearchSource[]): void {
    for (const source of sources) if (source.kind === "output") this.output.all(source.key);
  }

  /**
   * Matches per source, in the order given; a source with nothing held has none. `searched`
   * is called after each source.
   */
  search(sources: readonly SearchSource[], query: LinePattern, searched: () => void = () => {}): WindowMatches[] {
    return sources.map((source) => {
      const found = this.searchOne(source, query);
      searched();
      return found;
    });
  }

  private searchOne(source: SearchSource, query: LinePattern): WindowMatches {
    if (source.kind === "file") return matchQuery(this.files.get(source.key) ?? [], 0, query);
    const held = this.output.all(source.key);
    if (!held) return { matches: [], total: 0 };
    // The unfinished last line (a prompt, a progress line) is on the screen too.
    const lines = held.tail === "" ? held.lines : [...held.lines, held.tail];
    return matchQuery(lines, held.first, query);
  }
}
