// One file from the project as a read-only window on the canvas.
import { memo, useEffect, useRef } from "react";
import type { FileRecord } from "../workspace/types";
import WindowFrame, { type CanvasWindowProps } from "../canvas/WindowFrame";
import { FILE_MIN_SIZE } from "../canvas/windowGeometry";
import FileBody from "./FileBody";
import { shouldHighlight } from "./highlightDecision";
import { useFileContent } from "./useFileContent";
import { useHighlight } from "./useHighlight";
import { markLineWhenShown } from "./lineMark";
import { pageSearch } from "../search/pageSearch";
import { registerRevealTarget } from "../search/revealTargets";

export type FileWindowProps = CanvasWindowProps<FileRecord>;

function FileWindow({ win, scale, active, onMove, onResize, onFocus, onClose }: FileWindowProps) {
  const content = useFileContent(win.path, win.fileKind, win.fileMime, win.pathBase64);
  const kind = content.kind ?? win.fileKind;
  const highlighted = shouldHighlight(content.status, kind, content.text);
  const markup = useHighlight(highlighted, content.text, win.path);
  const bodyRef = useRef<HTMLDivElement>(null);
  const searchable = content.status === "ready" && kind === "text";

  // The search across windows covers the text while the window shows it.
  useEffect(() => {
    if (!searchable) return;
    pageSearch.setFile(win.id, content.text);
    return () => pageSearch.forgetFile(win.id);
  }, [searchable, win.id, content.text]);
  useEffect(() => registerRevealTarget(win.id, ({ line }) => markLineWhenShown(() => bodyRef.current, line)), [win.id]);

  return (
    <WindowFrame
      win={win}
      scale={scale}
      active={active}
      kindClass="file-window"
      minimumSize={FILE_MIN_SIZE}
      header={
        <span className="terminal-title" title={win.path}>
          {win.name}
        </span>
      }
      onMove={onMove}
      onResize={onResize}
      onFocus={onFocus}
      onClose={onClose}
    >
      <FileBody bodyRef={bodyRef} content={content} kind={kind} name={win.name} highlighted={highlighted} markup={markup} />
    </WindowFrame>
  );
}

// A change to another window does not re-render this one.
export default memo(FileWindow);
