import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import type { GitMark } from "../git/gitStatus";
import { MARK_LETTER } from "./gitMarks";
import { iconKindFor } from "./iconKind";
import { FileIcon, FolderIcon } from "./icons";
import { isFolder, rowIndent, type TreeRow, type TreeRows } from "./treeState";
import { rowWindow, stickyRows, TREE_ROW_HEIGHT } from "./treeWindow";

type NodeRow = Extract<TreeRow, { kind: "node" }>;

interface FileTreeProps {
  rows: TreeRows;
  selectedKey: string | null;
  onClickRow: (row: NodeRow) => void;
  /** Drawn above the rows, scrolling with them. */
  header?: ReactNode;
  /** How the row's entry differs from the last commit, if it does. */
  gitMarkOf?: (row: NodeRow) => GitMark | undefined;
}

/**
 * The tree as a scrolled list of fixed-height rows, of which only those in view are drawn: a
 * folder of fifty thousand entries costs no more to show than one of fifty. Open folders whose
 * rows scrolled away stay pinned at the top while their children are in view.
 */
export default function FileTree({ rows, selectedKey, onClickRow, header, gitMarkOf }: FileTreeProps) {
  const viewRef = useRef<HTMLDivElement>(null);
  const headerRef = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ scrollTop: 0, height: 0, headerHeight: 0 });

  const measure = () => {
    const element = viewRef.current;
    if (!element) return;
    const headerHeight = headerRef.current?.offsetHeight ?? 0;
    const next = { scrollTop: Math.max(0, element.scrollTop - headerHeight), height: element.clientHeight, headerHeight };
    setView((old) =>
      old.scrollTop === next.scrollTop && old.height === next.height && old.headerHeight === next.headerHeight ? old : next,
    );
  };
  useLayoutEffect(() => {
    measure();
    const element = viewRef.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const { start, end } = rowWindow(view.scrollTop, view.height, rows.count);
  const pinned = stickyRows(rows, view.scrollTop);

  // A pinned folder that is closed takes its children away: scroll back to its own row.
  const clickPinned = (index: number) => {
    const row = rows.at(index) as NodeRow;
    onClickRow(row);
    if (viewRef.current) viewRef.current.scrollTop = view.headerHeight + index * TREE_ROW_HEIGHT;
  };

  const drawn = [];
  for (let index = start; index < end; index++) {
    const row = rows.at(index);
    const top = index * TREE_ROW_HEIGHT;
    drawn.push(
      row.kind === "loading" ? (
        <div key={`loading:${row.key}`} className="tree-loading" style={{ top }}>
          loading…
        </div>
      ) : (
        <TreeNodeRow
          key={row.key}
          row={row}
          selected={row.key === selectedKey}
          top={top}
          mark={gitMarkOf?.(row)}
          onClick={() => onClickRow(row)}
        />
      ),
    );
  }

  return (
    <div className="sidebar-tree" ref={viewRef} onScroll={measure}>
      <div ref={headerRef}>{header}</div>
      {pinned.length > 0 && (
        <div className="tree-pinned" style={{ height: 0 }}>
          {pinned.map((index) => {
            const row = rows.at(index) as NodeRow;
            return (
              <TreeNodeRow
                key={row.key}
                row={row}
                selected={row.key === selectedKey}
                top={0}
                pinned
                mark={gitMarkOf?.(row)}
                onClick={() => clickPinned(index)}
              />
            );
          })}
        </div>
      )}
      <div className="tree-rows" style={{ height: rows.count * TREE_ROW_HEIGHT }}>
        {drawn}
      </div>
    </div>
  );
}

interface TreeNodeRowProps {
  row: NodeRow;
  selected: boolean;
  top: number;
  pinned?: boolean;
  mark?: GitMark;
  onClick: () => void;
}

function TreeNodeRow({ row, selected, top, pinned, mark, onClick }: TreeNodeRowProps) {
  const { entry, children } = row.node;
  const folder = isFolder(entry);
  const kind = folder ? "folder" : iconKindFor(entry.name);
  const classes = ["tree-row", selected && "selected", pinned && "pinned", row.looped && "looped", mark && `git-${mark}`];
  return (
    <div
      className={classes.filter(Boolean).join(" ")}
      style={{ paddingLeft: rowIndent(row.depth), top: pinned ? undefined : top }}
      onClick={onClick}
    >
      <span className="tree-caret">{folder && !row.looped ? (row.expanded ? "▾" : "▸") : ""}</span>
      {folder ? (
        <FolderIcon open={row.expanded} className={`tree-icon ${kind}`} />
      ) : (
        <FileIcon kind={iconKindFor(entry.name)} className={`tree-icon ${kind}`} />
      )}
      <span className="tree-name" title={row.looped ? `${entry.name} (already open above)` : entry.name}>
        {entry.name}
      </span>
      {row.expanded && children && <span className="tree-count">{children.length}</span>}
      {mark && (
        <span className="tree-git-mark" title={mark}>
          {folder ? "•" : MARK_LETTER[mark]}
        </span>
      )}
    </div>
  );
}
