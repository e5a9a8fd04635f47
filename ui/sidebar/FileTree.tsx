import { iconKindFor } from "./iconKind";
import { FileIcon, FolderIcon } from "./icons";
import { rowIndent, type TreeNode, type TreeRow } from "./treeState";

interface FileTreeProps {
  rows: readonly TreeRow[];
  selectedPath: string | null;
  onClickNode: (node: TreeNode) => void;
}

export default function FileTree({ rows, selectedPath, onClickNode }: FileTreeProps) {
  return (
    <>
      {rows.map((row) =>
        row.kind === "loading" ? (
          <div key={`loading:${row.path}`} className="tree-loading">
            loading…
          </div>
        ) : (
          <TreeNodeRow
            key={row.node.entry.path}
            node={row.node}
            depth={row.depth}
            selected={row.node.entry.path === selectedPath}
            onClick={onClickNode}
          />
        ),
      )}
    </>
  );
}

interface TreeNodeRowProps {
  node: TreeNode;
  depth: number;
  selected: boolean;
  onClick: (node: TreeNode) => void;
}

function TreeNodeRow({ node, depth, selected, onClick }: TreeNodeRowProps) {
  const { entry, expanded, children } = node;
  const kind = entry.is_dir ? "folder" : iconKindFor(entry.name);
  return (
    <div
      className={selected ? "tree-row selected" : "tree-row"}
      style={{ paddingLeft: rowIndent(depth) }}
      onClick={() => onClick(node)}
    >
      <span className="tree-caret">{entry.is_dir ? (expanded ? "▾" : "▸") : ""}</span>
      {entry.is_dir ? (
        <FolderIcon open={!!expanded} className={`tree-icon ${kind}`} />
      ) : (
        <FileIcon kind={iconKindFor(entry.name)} className={`tree-icon ${kind}`} />
      )}
      <span className="tree-name">{entry.name}</span>
      {expanded && children && <span className="tree-count">{children.length}</span>}
    </div>
  );
}
