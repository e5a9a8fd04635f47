import type { FormEvent } from "react";
import type { Invoke } from "../workspace/types";
import FileTree from "./FileTree";
import { FolderIcon, MenuIcon } from "./icons";
import SessionsList from "./SessionsList";
import type { SessionItem } from "./sessionItems";
import { useFileTree } from "./useFileTree";

interface SidebarProps {
  invoke: Invoke;
  projectPath: string;
  onProjectPathChange: (path: string) => void;
  onOpenFile: (path: string) => void;
  sessions: readonly SessionItem[];
  onFocusSession: (id: string) => void;
  onRenameSession: (id: string, name: string) => void;
  open: boolean;
  onToggle: () => void;
}

export default function Sidebar(props: SidebarProps) {
  const { invoke, projectPath, onProjectPathChange, open, onToggle } = props;
  const tree = useFileTree(projectPath, invoke, props.onOpenFile);

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (projectPath === "") return;
    tree.listRoot(projectPath).then(
      () => onProjectPathChange(projectPath),
      () => {},
    );
  };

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
      <div className="sidebar-tree">
        <div className="tree-row root-row" onClick={onToggle}>
          <button type="button" className="sidebar-toggle" title={open ? "Hide sidebar" : "Show sidebar"}>
            <MenuIcon />
          </button>
          <FolderIcon open className="tree-icon folder" />
          <span className="tree-name">Repository</span>
        </div>
        <FileTree rows={tree.rows} selectedPath={tree.selectedPath} onClickNode={tree.clickNode} />
      </div>
      <SessionsList sessions={props.sessions} onFocus={props.onFocusSession} onRename={props.onRenameSession} />
    </aside>
  );
}
