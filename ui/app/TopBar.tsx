import type { PointerEvent, ReactNode } from "react";
import { startWindowDrag } from "../canvas/windowDrag";

interface TopBarProps {
  onNewTerminal: () => void;
  onTidy: () => void;
  /** The right cell's controls. */
  right?: ReactNode;
}

/** The bar doubles as the window's drag handle, except where it holds controls. */
export default function TopBar({ onNewTerminal, onTidy, right }: TopBarProps) {
  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    const target = event.target as Element;
    if (event.button !== 0 || target.closest("button, input, select, textarea, a")) return;
    startWindowDrag();
  };
  return (
    <header className="topbar" onPointerDown={onPointerDown}>
      <div className="topbar-cell topbar-left">
        <div className="topbar-spacer" />
      </div>
      <div className="topbar-cell topbar-center">
        <button type="button" className="btn primary" onClick={onNewTerminal}>
          + Terminal
        </button>
        <button type="button" className="btn" title="Tidy windows" onClick={onTidy}>
          Tidy
        </button>
      </div>
      <div className="topbar-cell topbar-right">{right}</div>
    </header>
  );
}
