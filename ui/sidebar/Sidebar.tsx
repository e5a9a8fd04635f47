import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent, type MouseEvent, type ReactNode } from "react";
import { useGitStatus } from "../git/useGitStatus";
import type { Invoke } from "../workspace/types";
import type { SubscribeFolderChanges } from "./folderChanges";
import FileTree from "./FileTree";
import { markOf, marksFromStatus, projectRelative } from "./gitMarks";
import { FolderIcon, MenuIcon } from "./icons";
import SessionsList from "./SessionsList";
import type { SessionItem } from "./sessionItems";
import SidebarDivider from "./SidebarDivider";
import { clampSessionsHeight, keepSessionsHeight, storedSessionsHeight } from "./sessionsHeight";
import { isFolder, type TreeRow } from "./treeState";
import { useFileTree } from "./useFileTree";

interface SidebarProps {
  invoke: Invoke;
  projectPath: string;
  onProjectPathChange: (path: string) => void;
  onOpenFile: (path: string, pathBase64?: string) => void;
  expandedFolders: readonly string[];
  onFolderExpandedChange: (key: string, open: boolean) => void;
  subscribeFolderChanges: SubscribeFolderChanges;
  sessions: readonly SessionItem[];
  onFocusSession: (id: string) => void;
  onRenameSession: (id: string, name: string) => void;
  open: boolean;
  onToggle: () => void;
  /** The search across windows, shown above the sessions list. */
  search?: ReactNode;
  /** Opens or focuses the project's Changes window (from the project row's menu). */
  onShowChanges?: () => void;
}

const storage = () => (typeof localStorage === "undefined" ? undefined : localStorage);

export default function Sidebar(props: SidebarProps) {
  const { invoke, projectPath, onProjectPathChange, open, onToggle } = props;
  const tree = useFileTree({
    projectPath,
    invoke,
    onOpenFile: props.onOpenFile,
    expanded: props.expandedFolders,
    onExpandedChange: props.onFolderExpandedChange,
    subscribeFolderChanges: props.subscribeFolderChanges,
  });
  const gitStatus = useGitStatus(invoke, projectPath, true);
  const gitMarks = useMemo(() => marksFromStatus(gitStatus), [gitStatus]);
  const gitMarkOf = useCallback(
    ({ node: { entry } }: Extract<TreeRow, { kind: "node" }>) => {
      const path = projectRelative(projectPath, entry.path);
      return path === null ? undefined : markOf(gitMarks, path, isFolder(entry));
    },
    [projectPath, gitMarks],
  );
  const [sessionsHeight, setSessionsHeight] = useState(() => storedSessionsHeight(storage()));
  const bodyRef = useRef<HTMLDivElement>(null);
  const dragStart = useRef(sessionsHeight);

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (projectPath === "") return;
    tree.listRoot(projectPath).then(
      () => onProjectPathChange(projectPath),
      () => {},
    );
  };

  // The project row's menu: one item, closed by any press elsewhere.
  const [rootMenu, setRootMenu] = useState<{ x: number; y: number } | null>(null);
  const openRootMenu = (event: MouseEvent) => {
    event.preventDefault();
    if (!props.onShowChanges || projectPath === "") return;
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    setRootMenu({ x: event.clientX - box.left, y: event.clientY - box.top });
  };
  const showChangesFromMenu = (event: MouseEvent) => {
    event.stopPropagation();
    setRootMenu(null);
    props.onShowChanges?.();
  };
  useEffect(() => {
    if (!rootMenu) return;
    const close = (event: globalThis.PointerEvent) => {
      if (!(event.target instanceof Element && event.target.closest(".tree-menu"))) setRootMenu(null);
    };
    window.addEventListener("pointerdown", close);
    return () => window.removeEventListener("pointerdown", close);
  }, [rootMenu]);

  // Zero before the sidebar is laid out (or while hidden): then nothing bounds the height yet.
  const freeHeight = () => bodyRef.current?.clientHeight || Infinity;

  return (
    <aside className="sidebar">
      <form className="sidebar-header" onSubmit={onSubmit}>
        <div className="sidebar-title">Repository</div>
        <input
          className="sidebar-input"
          placeholder="/path/to/project"
          value={projectPath}
          onChange={(event) => onProjectPathChange(event.target.value)}
        />
      </form>
      <div className="sidebar-body" ref={bodyRef}>
        <FileTree
          rows={tree.rows}
          selectedKey={tree.selectedKey}
          onClickRow={tree.clickRow}
          gitMarkOf={gitMarkOf}
          header={
            <div className="tree-row root-row" onClick={onToggle} onContextMenu={openRootMenu}>
              <button type="button" className="sidebar-toggle" title={open ? "Hide sidebar" : "Show sidebar"}>
                <MenuIcon />
              </button>
              <FolderIcon open className="tree-icon folder" />
              <span className="tree-name">Repository</span>
              {rootMenu && (
                <div className="tree-menu" role="menu" style={{ left: rootMenu.x, top: rootMenu.y }}>
                  <button type="button" role="menuitem" onClick={showChangesFromMenu}>
                    Show changes
                  </button>
                </div>
              )}
            </div>
          }
        />
        <SidebarDivider
          onDragStart={() => (dragStart.current = clampSessionsHeight(sessionsHeight, freeHeight()))}
          onDrag={(risenBy) => setSessionsHeight(clampSessionsHeight(dragStart.current + risenBy, freeHeight()))}
          onDragEnd={() => setSessionsHeight((height) => (keepSessionsHeight(storage(), height), height))}
        />
        {props.search}
        <SessionsList
          sessions={props.sessions}
          onFocus={props.onFocusSession}
          onRename={props.onRenameSession}
          height={clampSessionsHeight(sessionsHeight, freeHeight())}
        />
      </div>
    </aside>
  );
}
