import { useCallback, useEffect, useRef, type CSSProperties, type MouseEvent, type PointerEvent, type RefObject } from "react";
import ChangesWindow from "../changes/ChangesWindow";
import FileWindow from "../files/FileWindow";
import type { AgentState } from "../agents/agentState";
import type { Attention } from "../terminal/attention";
import TerminalWindow from "../terminal/TerminalWindow";
import type { WorkspaceState } from "../workspace/types";
import { panByWheel, toCanvasPoint, transformOf, wheelIntent, zoomAboutPoint } from "./view";
import type { Workspace } from "../workspace/workspace";

interface CanvasProps {
  canvasRef: RefObject<HTMLDivElement | null>;
  state: WorkspaceState;
  workspace: Workspace;
  /** Lines typed into a terminal and committed with Enter. */
  onCommand: (id: string, line: string) => void;
  /** Terminal sessions that need the user, by session id. */
  attention: ReadonlyMap<string, Attention>;
  /** Agent states, by window id. */
  agentStates?: ReadonlyMap<string, AgentState>;
  /** Opens or focuses the viewer of a file (from the Changes window). */
  onOpenFile?: (path: string) => void;
}

interface PanGesture {
  startX: number;
  startY: number;
  originX: number;
  originY: number;
  moved: boolean;
}

/** A press that travels further than this pans; it is no longer a click. */
const CLICK_SLOP_PX = 4;

/** Gestures inside a window belong to the window (file windows carry the same class). */
function isInsideWindow(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(".terminal-window") !== null;
}

export default function Canvas({ canvasRef, state, workspace, onCommand, attention, agentStates, onOpenFile }: CanvasProps) {
  const pan = useRef<PanGesture | null>(null);
  // Two quick pans end in two clicks the page counts as a double-click; only still presses open a terminal.
  const lastPressPanned = useRef(false);

  // The pan follows the pointer over the whole page, so releasing it anywhere ends it.
  useEffect(() => {
    const onMove = (event: globalThis.PointerEvent) => {
      const gesture = pan.current;
      if (!gesture) return;
      if (Math.hypot(event.clientX - gesture.startX, event.clientY - gesture.startY) > CLICK_SLOP_PX) gesture.moved = true;
      workspace.setView({
        ...workspace.getState().view,
        x: gesture.originX + (event.clientX - gesture.startX),
        y: gesture.originY + (event.clientY - gesture.startY),
      });
    };
    const onUp = () => {
      if (pan.current) lastPressPanned.current = pan.current.moved;
      pan.current = null;
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
    };
  }, [workspace]);

  // React's wheel listener is passive; suppressing the page's own scroll needs a native one. It
  // listens on the way down so a Ctrl-wheel over a terminal zooms before the emulator takes it.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const onWheel = (event: WheelEvent) => {
      const intent = wheelIntent(event, isInsideWindow(event.target));
      if (intent === "window") return;
      event.preventDefault();
      const view = workspace.getState().view;
      if (intent === "zoom") {
        event.stopPropagation();
        const box = canvas.getBoundingClientRect();
        workspace.setView(zoomAboutPoint(view, event.clientX - box.left, event.clientY - box.top, event.deltaY));
      } else {
        workspace.setView(panByWheel(view, event.deltaX, event.deltaY));
      }
    };
    canvas.addEventListener("wheel", onWheel, { passive: false, capture: true });
    return () => canvas.removeEventListener("wheel", onWheel, { capture: true });
  }, [canvasRef, workspace]);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || isInsideWindow(event.target)) return;
    const { x, y } = workspace.getState().view;
    pan.current = { startX: event.clientX, startY: event.clientY, originX: x, originY: y, moved: false };
  };

  const onDoubleClick = (event: MouseEvent<HTMLDivElement>) => {
    if (isInsideWindow(event.target) || lastPressPanned.current) return;
    const box = canvasRef.current?.getBoundingClientRect() ?? null;
    const at = toCanvasPoint(workspace.getState().view, box, event.clientX, event.clientY);
    void workspace.spawnTerminal(at.x, at.y);
  };

  // Stable, like every other handler a window gets, so that windows re-render only when they change.
  const restartShell = useCallback((id: string) => void workspace.restartShell(id), [workspace]);

  const { view, windows, activeId } = state;
  const frameProps = {
    scale: view.scale,
    onMove: workspace.moveWindow,
    onResize: workspace.resizeWindow,
    onFocus: workspace.focusWindow,
    onClose: workspace.closeWindow,
  };
  return (
    <div className="canvas" ref={canvasRef} onPointerDown={onPointerDown} onDoubleClick={onDoubleClick}>
      {/* --zoom lets marks that must stay visible when zoomed out grow against the scale. */}
      <div className="canvas-grid" style={{ transform: transformOf(view), "--zoom": view.scale } as CSSProperties}>
        {windows.map((win) =>
          win.type === "terminal" ? (
            <TerminalWindow
              key={win.id}
              win={win}
              active={win.id === activeId}
              {...frameProps}
              onRename={workspace.renameWindow}
              onRestart={restartShell}
              onCommand={onCommand}
              attention={attention.get(win.sessionId) ?? null}
              agentState={agentStates?.get(win.id) ?? null}
            />
          ) : win.type === "changes" ? (
            <ChangesWindow
              key={win.id}
              win={win}
              active={win.id === activeId}
              {...frameProps}
              projectPath={state.projectPath}
              onOpenFile={(path) => onOpenFile?.(path)}
            />
          ) : (
            <FileWindow key={win.id} win={win} active={win.id === activeId} {...frameProps} />
          ),
        )}
      </div>
    </div>
  );
}
