// A unified diff of one file, from `git diff`, read into lines with their numbers on both sides.

export type DiffLineKind = "added" | "removed" | "context";

export interface DiffLine {
  kind: DiffLineKind;
  text: string;
  /** Line numbers in the old and new file; null on the side the line is not in. */
  oldNumber: number | null;
  newNumber: number | null;
  /** The line is the file's last and has no line end. */
  noNewline?: boolean;
}

export interface DiffHunk {
  header: string;
  lines: DiffLine[];
}

export interface FileDiff {
  /** Set for a rename: the old and new names as git gives them. */
  renamedFrom?: string;
  renamedTo?: string;
  binary: boolean;
  hunks: DiffHunk[];
}

const HUNK = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

/** Lines of the diff text; a line's own "\r" (a CRLF file) is kept out of what is shown. */
function diffLines(text: string): string[] {
  const lines = text.split("\n");
  if (lines.at(-1) === "") lines.pop();
  return lines;
}

const withoutCr = (line: string) => (line.endsWith("\r") ? line.slice(0, -1) : line);

export function parseDiff(text: string): FileDiff {
  const diff: FileDiff = { binary: false, hunks: [] };
  let hunk: DiffHunk | null = null;
  let oldNumber = 0;
  let newNumber = 0;
  for (const line of diffLines(text)) {
    const start = HUNK.exec(line);
    if (start) {
      hunk = { header: line, lines: [] };
      diff.hunks.push(hunk);
      oldNumber = Number(start[1]);
      newNumber = Number(start[2]);
      continue;
    }
    if (!hunk) {
      if (line.startsWith("rename from ")) diff.renamedFrom = line.slice("rename from ".length);
      else if (line.startsWith("rename to ")) diff.renamedTo = line.slice("rename to ".length);
      else if (line.startsWith("Binary files ") || line === "GIT binary patch") diff.binary = true;
      continue;
    }
    const mark = line[0];
    const body = withoutCr(line.slice(1));
    if (mark === "+") hunk.lines.push({ kind: "added", text: body, oldNumber: null, newNumber: newNumber++ });
    else if (mark === "-") hunk.lines.push({ kind: "removed", text: body, oldNumber: oldNumber++, newNumber: null });
    else if (mark === " " || line === "")
      hunk.lines.push({ kind: "context", text: body, oldNumber: oldNumber++, newNumber: newNumber++ });
    else if (mark === "\\") {
      const last = hunk.lines.at(-1);
      if (last) last.noNewline = true;
    } else hunk = null; // the next file's header: this diff names one file only
  }
  return diff;
}
