// One pseudo-terminal session as a window on the canvas. The workspace owns the record;
// this component hosts the emulator, wires it to the session, and reports gestures.
import {
  useEffect,
  useLayoutEffect,
  useRef,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
} from "react";
import type { Terminal } from "@xterm/xterm";
import { invoke } from "../bridge";
import { createEmulator } from "./emulator";
import { emulatorContainer } from "./emulatorHost";
import { captureLine } from "./lineCapture";
import {
  ensureOutputListener,
  registerTerminalOutput,
  setOutputPaused,
  unregisterTerminalOutput,
} from "./outputPipeline";
import type { TerminalRecord } from "../workspace/types";
import { draggedPosition, resizedBox, type GestureOrigin, type ResizeEdge } from "./windowGeometry";

export interface TerminalWindowProps {
  win: TerminalRecord;
  scale: number;
  active: boolean;
  onMove: (id: string, x: number, y: number) => void;
  onResize: (id: string, width: number, height: number) => void;
  onFocus: (id: string) => void;
  onClose: (id: string) => void;
  onRename: (id: string, name: string) => void;
  onCommand: (id: string, commandLine: string) => void;
}

type Gesture = { kind: "drag"; origin: GestureOrigin } | { kind: "resize"; origin: GestureOrigin; edge: ResizeEdge };

function nextTurn(action: () => void): void {
  setTimeout(action, 0);
}

export default function TerminalWindow(props: TerminalWindowProps) {
  const { win, active } = props;
  const sessionId = win.sessionId;
  const bodyRef = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);
  const gestureRef = useRef<Gesture | null>(null);
  const lineRef = useRef("");
  // Handlers set up once per session read the newest props through this.
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  useEffect(() => {
    if (!sessionId) return;
    let unmounted = false;
    let observer: ResizeObserver | null = null;
    let inputSubscription: { dispose(): void } | null = null;
    const { term, fit } = createEmulator();
    termRef.current = term;
    if (bodyRef.current) term.open(emulatorContainer(bodyRef.current));

    const sendSize = () => invoke("resize_session", { id: sessionId, cols: term.cols, rows: term.rows });

    const start = async () => {
      await ensureOutputListener();
      // A window removed during the wait must not register its disposed emulator.
      if (unmounted) return;
      const body = bodyRef.current;
      if (body) {
        fit.fit();
        registerTerminalOutput(sessionId, term);
        invoke("log_frontend", { message: `registered ${sessionId} cols=${term.cols} rows=${term.rows}` }).catch(
          () => {},
        );
        setOutputPaused(sessionId, false);
        sendSize().catch(() => {});
      }
      nextTurn(() => {
        if (!unmounted) term.focus();
      });
      inputSubscription = term.onData((data) => {
        invoke("write_session", { id: sessionId, data }).catch((error) => console.error("write_session failed", error));
        const { buffer, committed } = captureLine(lineRef.current, data);
        lineRef.current = buffer;
        for (const line of committed) latest.current.onCommand(latest.current.win.id, line);
      });
      if (body && typeof ResizeObserver !== "undefined") {
        observer = new ResizeObserver(() => {
          fit.fit();
          sendSize().catch((error) => console.error("resize_session failed", error));
        });
        observer.observe(body);
      }
    };
    start().catch((error) => console.error("terminal output listener failed", error));

    return () => {
      unmounted = true;
      observer?.disconnect();
      inputSubscription?.dispose();
      term.dispose();
      if (termRef.current === term) termRef.current = null;
      unregisterTerminalOutput(sessionId);
    };
  }, [sessionId]);

  useEffect(() => {
    if (!sessionId) return;
    setOutputPaused(sessionId, !active);
    if (active) termRef.current?.focus();
  }, [active, sessionId]);

  const focusWindow = () => {
    latest.current.onFocus(latest.current.win.id);
    termRef.current?.focus();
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
    const { scale, win: current, onMove, onResize } = latest.current;
    if (gesture.kind === "drag") {
      const { x, y } = draggedPosition(gesture.origin, event.clientX, event.clientY, scale);
      onMove(current.id, x, y);
      return;
    }
    const box = resizedBox(gesture.origin, gesture.edge, event.clientX, event.clientY, scale);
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
    startGesture(event, { kind: "drag", origin: gestureOrigin(event) });
    focusWindow();
  };

  const onHandlePointerDown = (edge: ResizeEdge) => (event: ReactPointerEvent<HTMLElement>) => {
    startGesture(event, { kind: "resize", origin: gestureOrigin(event), edge });
    latest.current.onFocus(latest.current.win.id);
  };

  const onBodyPointerDown = (event: ReactPointerEvent) => {
    event.stopPropagation();
    latest.current.onFocus(latest.current.win.id);
    nextTurn(() => termRef.current?.focus());
  };

  const onTitleDoubleClick = (event: ReactMouseEvent) => {
    // The canvas opens a new terminal on double-click; this one is a rename.
    event.stopPropagation();
    const answer = window.prompt("Rename session", win.name);
    const name = answer?.trim();
    if (name) latest.current.onRename(win.id, name);
  };

  return (
    <div
      className={active ? "terminal-window active" : "terminal-window"}
      style={{ left: win.x, top: win.y, width: win.width, height: win.height, zIndex: win.z }}
      onPointerDown={focusWindow}
    >
      <div
        className="terminal-header"
        onPointerDown={onHeaderPointerDown}
        onPointerMove={moveGesture}
        onPointerUp={endGesture}
        onPointerCancel={endGesture}
      >
        <span className="terminal-title" title="Double-click to rename" onDoubleClick={onTitleDoubleClick}>
          {win.name}
        </span>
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
      <div className="terminal-body" ref={bodyRef} onPointerDown={onBodyPointerDown} />
      <div
        className="terminal-resize left"
        id={`resize-left-${win.id}`}
        onPointerDown={onHandlePointerDown("left")}
        onPointerMove={moveGesture}
        onPointerUp={endGesture}
        onPointerCancel={endGesture}
      />
      <div
        className="terminal-resize"
        id={`resize-${win.id}`}
        onPointerDown={onHandlePointerDown("right")}
        onPointerMove={moveGesture}
        onPointerUp={endGesture}
        onPointerCancel={endGesture}
      />
    </div>
  );
}
