// What changed in the project since the last commit: the changed files, and the diff of one.
import { useState } from "react";
import { invoke } from "../bridge";
import WindowFrame, { type CanvasWindowProps } from "../canvas/WindowFrame";
import { FILE_MIN_SIZE } from "../canvas/windowGeometry";
import { type ChangedFile } from "../git/gitStatus";
import { useGitChanges } from "../git/useGitStatus";
import { MARK_LETTER } from "../sidebar/gitMarks";
import type { ChangesRecord } from "../workspace/types";
import DiffView from "./DiffView";
import { useDiff } from "./useDiff";

export type ChangesWindowProps = CanvasWindowProps<ChangesRecord> & {
  projectPath: string;
  onOpenFile: (path: string) => void;
};

const NO_FILES: ChangedFile[] = [];

function countsText(file: ChangedFile) {
  if (file.binary) return "binary";
  if (file.added === null || file.removed === null) return "";
  return `+${file.added} −${file.removed}`;
}

export default function ChangesWindow({ projectPath, onOpenFile, ...frame }: ChangesWindowProps) {
  const changes = useGitChanges(invoke, projectPath);
  const [selectedPath, setSelectedPath] = useState<string | null>(null);
  const files = changes?.state === "ok" ? changes.files : NO_FILES;
  const selected = files.find((file) => file.path === selectedPath) ?? null;
  const diff = useDiff(projectPath, files, selected);
  const base = projectPath.endsWith("/") ? projectPath : `${projectPath}/`;

  return (
    <WindowFrame
      {...frame}
      kindClass="changes-window"
      minimumSize={FILE_MIN_SIZE}
      header={<span className="terminal-title">{frame.win.name}</span>}
    >
      <div className="changes-body">
        {changes === null && <div className="changes-reason">Loading…</div>}
        {changes?.state === "none" && <div className="changes-reason">{changes.reason}</div>}
        {changes?.state === "ok" && files.length === 0 && <div className="changes-reason">No changes since the last commit.</div>}
        {files.length > 0 && (
          <>
            <ul className="changes-list">
              {files.map((file) => (
                <li
                  key={file.path}
                  className={`changes-row git-${file.mark}${file.path === selectedPath ? " selected" : ""}`}
                  onClick={() => setSelectedPath(file.path)}
                >
                  <span className="changes-letter">{MARK_LETTER[file.mark]}</span>
                  <button
                    type="button"
                    className="changes-name"
                    title={`Open ${file.path}`}
                    onClick={() => {
                      setSelectedPath(file.path);
                      if (file.mark !== "deleted") onOpenFile(base + file.path);
                    }}
                  >
                    {file.from ? `${file.from} → ${file.path}` : file.path}
                  </button>
                  <span className="changes-counts">{countsText(file)}</span>
                </li>
              ))}
            </ul>
            <div className="changes-diff">
              <DiffView file={selected} answer={diff} />
            </div>
          </>
        )}
      </div>
    </WindowFrame>
  );
}
