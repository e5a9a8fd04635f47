import type { PointerEvent, ReactNode } from "react";
import { startWindowDrag } from "../canvas/windowDrag";

interface TopBarProps {
  onNewTerminal: () => void;
  onTidy: () => void;
  /** Opens or focuses the project's Changes window; no button without a project. */
  onShowChanges?: () => void;
  /** Windows whose agent waits for the user; the counter shows the next one. */
  needsYou?: number;
  onNextNeedsYou?: () => void;
  /** The desktop notifications switch. */
  notificationsOn?: boolean;
  onNotificationsChange?: (on: boolean) => void;
  /** The settings control, at the end of the left cell. */
  settings?: ReactNode;
  /** The right cell's controls. */
  right?: ReactNode;
}

/** The bar doubles as the window's drag handle, except where it holds controls. */
export default function TopBar(props: TopBarProps) {
  const { onNewTerminal, onTidy, right, needsYou = 0, notificationsOn = true } = props;
  const onPointerDown = (event: PointerEvent<HTMLElement>) => {
    const target = event.target as Element;
    if (event.button !== 0 || target.closest("button, input, select, textarea, a")) return;
    startWindowDrag();
  };
  return (
    <header className="topbar" onPointerDown={onPointerDown}>
      <div className="topbar-cell topbar-left">
        <div className="topbar-spacer" />
        {needsYou > 0 && (
          <button
            type="button"
            className="btn needs-you-counter"
            title="Show the next window that needs you (Ctrl+Shift+J)"
            onClick={props.onNextNeedsYou}
          >
            {needsYou} need{needsYou === 1 ? "s" : ""} you
          </button>
        )}
        <label className="notify-switch" title="Desktop notifications when an agent needs you or is done">
          <input
            type="checkbox"
            checked={notificationsOn}
            onChange={(event) => props.onNotificationsChange?.(event.target.checked)}
          />
          Notify
        </label>
        {props.settings}
      </div>
      <div className="topbar-cell topbar-center">
        <button type="button" className="btn primary" onClick={onNewTerminal}>
          + Terminal
        </button>
        <button type="button" className="btn" title="Tidy windows" onClick={onTidy}>
          Tidy
        </button>
        {props.onShowChanges && (
          <button type="button" className="btn" title="What changed since the last commit" onClick={props.onShowChanges}>
            Changes
          </button>
        )}
      </div>
      <div className="topbar-cell topbar-right">{right}</div>
    </header>
  );
}
