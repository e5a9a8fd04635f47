// The frame every canvas window shares: placement, header with its close button, the
// move and resize gestures, and the two corner handles. The window kind supplies the
// header's inner content and the body.
import { useLayoutEffect, useRef, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import {
  draggedPosition,
  resizedBox,
  type GestureOrigin,
  type MinimumSize,
  type ResizeEdge,
} from "./windowGeometry";

interface FramedWindow {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  z: number;
}

/** What every canvas window takes from the canvas, whatever its kind. */
export interface CanvasWindowProps<W> {
  win: W;
  scale: number;
  active: boolean;
  onMove: (id: string, x: number, y: number) => void;
  onResize: (id: string, width: number, height: number) => void;
  onFocus: (id: string) => void;
  onClose: (id: string) => void;
}

export interface WindowFrameProps {
  win: FramedWindow;
  scale: number;
  active: boolean;
  /** Extra classes of the root element after `terminal-window`. */
  kindClass?: string;
  minimumSize: MinimumSize;
  /** What the header shows before its close button (the title and anything beside it). */
  header: ReactNode;
  /** The body; the corner handles follow it. */
  children: ReactNode;
  onMove: (id: string, x: number, y: number) => void;
  onResize: (id: string, width: number, height: number) => void;
  onFocus: (id: string) => void;
  onClose: (id: string) => void;
  /** Runs after `onFocus` when the window or its header is pressed (a terminal focuses its emulator). */
  onPressed?: () => void;
}

type Gesture = { kind: "drag"; origin: GestureOrigin } | { kind: "resize"; origin: GestureOrigin; edge: ResizeEdge };

export default function WindowFrame(props: WindowFrameProps) {
  const { win, active, kindClass, header, children } = props;
  const gestureRef = useRef<Gesture | null>(null);
  // Gesture handlers read the newest props (scale and position change mid-gesture).
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  const pressWindow = () => {
    latest.current.onFocus(latest.current.win.id);
    latest.current.onPressed?.();
  };

  const startGesture = (event: ReactPointerEvent<HTMLElement>, gesture: Gesture) => {
    gestureRef.current = gesture;
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };

  const gestureOrigin = (event: ReactPointerEvent): GestureOrigin => ({
    mx: event.clientX,
    my: event.clientY,
    x: win.x,
    y: win.y,
    w: win.width,
    h: win.height,
  });

  const moveGesture = (event: ReactPointerEvent) => {
    const gesture = gestureRef.current;
    if (!gesture) return;
    const { scale, win: current, onMove, onResize, minimumSize } = latest.current;
    if (gesture.kind === "drag") {
      const { x, y } = draggedPosition(gesture.origin, event.clientX, event.clientY, scale);
      onMove(current.id, x, y);
      return;
    }
    const box = resizedBox(gesture.origin, gesture.edge, event.clientX, event.clientY, scale, minimumSize);
    if (box.moveTo) onMove(current.id, box.moveTo.x, box.moveTo.y);
    onResize(current.id, box.width, box.height);
  };

  const endGesture = (event: ReactPointerEvent<HTMLElement>) => {
    if (!gestureRef.current) return;
    gestureRef.current = null;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
  };

  const onHeaderPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    if ((event.target as Element).closest?.('[data-role="close"]')) return;
    // A drag by the header must not start a text selection in the window's body.
    event.preventDefault();
    startGesture(event, { kind: "drag", origin: gestureOrigin(event) });
    pressWindow();
  };

  const onHandlePointerDown = (edge: ResizeEdge) => (event: ReactPointerEvent<HTMLElement>) => {
    startGesture(event, { kind: "resize", origin: gestureOrigin(event), edge });
    latest.current.onFocus(latest.current.win.id);
  };

  const gestureEvents = { onPointerMove: moveGesture, onPointerUp: endGesture, onPointerCancel: endGesture };
  const classes = ["terminal-window", kindClass, active ? "active" : undefined].filter(Boolean).join(" ");

  return (
    <div
      className={classes}
      style={{ left: win.x, top: win.y, width: win.width, height: win.height, zIndex: win.z }}
      onPointerDown={pressWindow}
    >
      <div className="terminal-header" onPointerDown={onHeaderPointerDown} {...gestureEvents}>
        {header}
        <div className="terminal-actions">
          <button
            type="button"
            className="close-btn"
            data-role="close"
            title="Close"
            onClick={() => latest.current.onClose(win.id)}
          >
            ×
          </button>
        </div>
      </div>
      {children}
      <div
        className="terminal-resize left"
        id={`resize-left-${win.id}`}
        onPointerDown={onHandlePointerDown("left")}
        {...gestureEvents}
      />
      <div
        className="terminal-resize"
        id={`resize-${win.id}`}
        onPointerDown={onHandlePointerDown("right")}
        {...gestureEvents}
      />
    </div>
  );
}
