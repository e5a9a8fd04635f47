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
import { isAgentKind } from "../agents/agentKinds";
import type { Attention } from "./attention";
import AttentionDot from "./AttentionDot";
import { captureLine, leavesTypedText } from "./lineCapture";
import {
  ensureOutputListener,
  registerTerminalOutput,
  setOutputPaused,
  unregisterTerminalOutput,
} from "./outputPipeline";
import type { TerminalRecord } from "../workspace/types";
import WindowFrame, { type CanvasWindowProps } from "../workspace/WindowFrame";
import { TERMINAL_MIN_SIZE } from "../workspace/windowGeometry";

export interface TerminalWindowProps extends CanvasWindowProps<TerminalRecord> {
  onRename: (id: string, name: string) => void;
  onCommand: (id: string, commandLine: string) => void;
  /** The user typed into the window after the last line they submitted. */
  onTyping?: (id: string) => void;
  /** Whether the window rang the bell or printed while it was not the active one. */
  attention?: Attention | null;
}

function nextTurn(action: () => void): void {
  setTimeout(action, 0);
}

export default function TerminalWindow(props: TerminalWindowProps) {
  const { win, active } = props;
  const sessionId = win.sessionId;
  const bodyRef = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);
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
        if (leavesTypedText(data)) latest.current.onTyping?.(latest.current.win.id);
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
  }, [active, sessionId]);

  // Focusing a window always raises it to a new z, also when it is already the active one
  // (e.g. its sessions-list row was clicked), so a new z asks for keyboard focus too.
  useEffect(() => {
    if (sessionId && active) termRef.current?.focus();
  }, [active, sessionId, win.z]);

  const focusEmulator = () => termRef.current?.focus();

  const onBodyPointerDown = (event: ReactPointerEvent) => {
    event.stopPropagation();
    latest.current.onFocus(latest.current.win.id);
    nextTurn(focusEmulator);
  };

  const onTitleDoubleClick = (event: ReactMouseEvent) => {
    // The canvas opens a new terminal on double-click; this one is a rename.
    event.stopPropagation();
    const answer = window.prompt("Rename session", win.name);
    const name = answer?.trim();
    if (name) latest.current.onRename(win.id, name);
  };

  return (
    <WindowFrame
      win={win}
      scale={props.scale}
      active={active}
      minimumSize={TERMINAL_MIN_SIZE}
      kindClass={!active && props.attention ? `attention-${props.attention}` : undefined}
      header={
        <div className="terminal-heading">
          {props.attention && <AttentionDot attention={props.attention} />}
          <span className="terminal-title" title="Double-click to rename" onDoubleClick={onTitleDoubleClick}>
            {win.name}
          </span>
          {isAgentKind(win.terminalKind) && (
            <span className="terminal-agent" title={win.resumeSessionId ?? "session not identified yet"}>
              {win.terminalKind}
            </span>
          )}
        </div>
      }
      onMove={props.onMove}
      onResize={props.onResize}
      onFocus={props.onFocus}
      onClose={props.onClose}
      onPressed={focusEmulator}
    >
      <div className="terminal-body" ref={bodyRef} onPointerDown={onBodyPointerDown} />
    </WindowFrame>
  );
}
