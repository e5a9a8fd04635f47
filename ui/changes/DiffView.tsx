import { useMemo } from "react";
import { TEXT_READ_LIMIT } from "../files/loadFile";
import { HIGHLIGHT_LIMIT } from "../files/highlightDecision";
import { useHighlight } from "../files/useHighlight";
import type { ChangedFile } from "../git/gitStatus";
import { diffSides, markupLines } from "./diffMarkup";
import { parseDiff } from "./parseDiff";
import type { DiffAnswer } from "./useDiff";

const sizeText = (size: number | null) => (size === null ? "none" : `${size.toLocaleString("en")} bytes`);

function ReadyDiff({ file, diffText }: { file: ChangedFile; diffText: string }) {
  const diff = useMemo(() => parseDiff(diffText), [diffText]);
  const { newText, oldText } = useMemo(() => diffSides(diff), [diff]);
  const newMarkup = useHighlight(newText.length > 0 && newText.length <= HIGHLIGHT_LIMIT, newText, file.path);
  const oldMarkup = useHighlight(oldText.length > 0 && oldText.length <= HIGHLIGHT_LIMIT, oldText, file.from ?? file.path);
  const newLines = useMemo(() => (newMarkup ? markupLines(newMarkup) : null), [newMarkup]);
  const oldLines = useMemo(() => (oldMarkup ? markupLines(oldMarkup) : null), [oldMarkup]);

  let newIndex = 0;
  let oldIndex = 0;
  const rows = [];
  for (const [h, hunk] of diff.hunks.entries()) {
    rows.push(
      <tr key={`h${h}`} className="diff-hunk">
        <td colSpan={4}>{hunk.header}</td>
      </tr>,
    );
    for (const [l, line] of hunk.lines.entries()) {
      const markup = line.kind === "removed" ? oldLines?.[oldIndex++] : newLines?.[newIndex++];
      rows.push(
        <tr key={`${h}:${l}`} className={`diff-line diff-${line.kind}`}>
          <td className="diff-number">{line.oldNumber ?? ""}</td>
          <td className="diff-number">{line.newNumber ?? ""}</td>
          <td className="diff-sign">{line.kind === "added" ? "+" : line.kind === "removed" ? "-" : " "}</td>
          {markup !== undefined ? (
            <td className="diff-code" dangerouslySetInnerHTML={{ __html: markup }} />
          ) : (
            <td className="diff-code">{line.text}</td>
          )}
        </tr>,
      );
      if (line.noNewline) {
        rows.push(
          <tr key={`${h}:${l}:end`} className="diff-line diff-note">
            <td colSpan={3} />
            <td className="diff-code">No newline at end of file</td>
          </tr>,
        );
      }
    }
  }
  return (
    <>
      {diff.renamedFrom && diff.renamedTo && (
        <div className="diff-notice">
          Renamed from {diff.renamedFrom} to {diff.renamedTo}
        </div>
      )}
      {diff.hunks.length === 0 && !diff.renamedFrom && <div className="diff-notice">No changes in the text.</div>}
      <table className="diff-table file-code">
        <tbody>{rows}</tbody>
      </table>
    </>
  );
}

export default function DiffView({ file, answer }: { file: ChangedFile | null; answer: DiffAnswer | null }) {
  if (file === null || answer === null) return <div className="diff-notice">Select a file to see its changes.</div>;
  if (answer.status === "loading") return <div className="diff-notice">Loading…</div>;
  if (answer.status === "error") return <div className="diff-notice error">{answer.error}</div>;
  if (answer.status === "tooLarge") {
    return (
      <div className="diff-notice">
        This file is larger than the viewer shows ({(TEXT_READ_LIMIT / 1e6).toLocaleString("en")} MB): its diff is not shown.
      </div>
    );
  }
  if (answer.binary) {
    return (
      <div className="diff-notice">
        Binary file changed: {sizeText(answer.oldSize)} before, {sizeText(answer.newSize)} now.
      </div>
    );
  }
  return <ReadyDiff file={file} diffText={answer.diff} />;
}
