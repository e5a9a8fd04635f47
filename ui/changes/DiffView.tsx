import { useMemo } from "react";
import { TEXT_READ_LIMIT } from "../files/loadFile";
import { useHighlight } from "../files/useHighlight";
import type { ChangedFile } from "../git/gitStatus";
import DiffPieces from "./DiffPieces";
import { diffSidesOf, preparedDiff, rowPieces } from "./preparedDiffs";
import type { DiffAnswer } from "./useDiff";

const sizeText = (size: number | null) => (size === null ? "none" : `${size.toLocaleString("en")} bytes`);

function ReadyDiff({ file, diffText }: { file: ChangedFile; diffText: string }) {
  const prepared = useMemo(() => preparedDiff(diffText), [diffText]);
  const { diff } = prepared;
  const [newSide, oldSide] = diffSidesOf(file, prepared);
  // Each side comes back from the worker already cut into lines, so the page only joins them in.
  const newLines = useHighlight(newSide.wanted, newSide.text, newSide.path, true);
  const oldLines = useHighlight(oldSide.wanted, oldSide.text, oldSide.path, true);

  const pieces = useMemo(() => rowPieces(diff, newLines, oldLines), [diff, newLines, oldLines]);
  return (
    <>
      {diff.renamedFrom && diff.renamedTo && (
        <div className="diff-notice">
          Renamed from {diff.renamedFrom} to {diff.renamedTo}
        </div>
      )}
      {diff.hunks.length === 0 && !diff.renamedFrom && <div className="diff-notice">No changes in the text.</div>}
      <DiffPieces fileKey={file.path} pieces={pieces} />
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
