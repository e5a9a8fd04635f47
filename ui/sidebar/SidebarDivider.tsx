import type { PointerEvent } from "react";

interface SidebarDividerProps {
  /** Called while dragging with how far the pointer moved up since the drag began. */
  onDrag: (risenBy: number) => void;
  onDragStart: () => void;
  onDragEnd: () => void;
}

/** The bar between the tree and the sessions list: dragging it moves the boundary. */
export default function SidebarDivider({ onDrag, onDragStart, onDragEnd }: SidebarDividerProps) {
  const begin = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const startY = event.clientY;
    const bar = event.currentTarget;
    bar.setPointerCapture?.(event.pointerId);
    onDragStart();
    const move = (e: globalThis.PointerEvent) => onDrag(startY - e.clientY);
    const end = () => {
      bar.removeEventListener("pointermove", move);
      bar.removeEventListener("pointerup", end);
      bar.removeEventListener("pointercancel", end);
      onDragEnd();
    };
    bar.addEventListener("pointermove", move);
    bar.addEventListener("pointerup", end);
    bar.addEventListener("pointercancel", end);
  };
  return <div className="sidebar-divider" role="separator" aria-orientation="horizontal" title="Drag to resize" onPointerDown={begin} />;
}
