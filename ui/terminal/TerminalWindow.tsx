// One pseudo-terminal session as a window on the canvas. The workspace owns the record;
// this component hosts the emulator, wires it to the session, and reports gestures.
import {
  memo,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
} from "react";
import type { Terminal } from "@xterm/xterm";
import type { FitAddon } from "@xterm/addon-fit";
import type { SearchAddon } from "@xterm/addon-search";
import { useFirstSeen } from "../canvas/useFirstSeen";
import { invoke } from "../bridge";
import { readSelection, writeSelection, type SelectionName } from "../bridge/selections";
import { followRenderer, type Emulator } from "./emulator";
import { openEmulatorSoon } from "./emulatorBatch";
import { emulatorScreen } from "./emulatorScreen";
import { isAgentKind } from "../agents/agentKinds";
import AgentBadge from "../agents/AgentBadge";
import type { AgentState } from "../agents/agentState";
import type { Attention } from "./attention";
import AttentionDot from "./AttentionDot";
import FindBar from "./FindBar";
import { captureLine } from "./lineCapture";
import {
  ensureOutputListener,
  registerTerminalOutput,
  setOutputPaused,
  unregisterTerminalOutput,
} from "./outputPipeline";
import { correctZoomedPointer } from "./zoomedPointer";
import { pressesEnter } from "./sessionExits";
import { binaryInputAsText } from "./binaryInput";
import { registerTerminalControls } from "./terminalControls";
import { afterHeldOutput, selectMatchFromEnd } from "./selectMatch";
import { registerRevealTarget, type FoundMatch } from "../search/revealTargets";
import type { TerminalRecord } from "../workspace/types";
import WindowFrame, { type CanvasWindowProps } from "../canvas/WindowFrame";
import { TERMINAL_MIN_SIZE } from "../canvas/windowGeometry";

export interface TerminalWindowProps extends CanvasWindowProps<TerminalRecord> {
  onRename: (id: string, name: string) => void;
  onCommand: (id: string, commandLine: string) => void;
  /** Whether the window rang the bell or printed while it was not the active one. */
  attention?: Attention | null;
  /** The agent's state, when an agent runs in the window; it takes the attention mark's place. */
  agentState?: AgentState | null;
  /** Enter in a terminal whose shell has ended: start a new one. */
  onRestart?: (id: string) => void;
}

function nextTurn(action: () => void): void {
  setTimeout(action, 0);
}

/** Types a selection's text into the terminal as a paste (bracketed when the program asks). */
function pasteFrom(term: Terminal, selection: SelectionName): void {
  readSelection(selection)
    .then((text) => {
      if (text !== "") term.paste(text);
    })
    .catch((error) => console.error("paste failed", error));
}

/** How long after a middle press a paste event counts as the web view's own middle paste. */
const MIDDLE_PASTE_WINDOW_MS = 1000;

function putOn(selection: SelectionName, text: string): void {
  writeSelection(selection, text).catch((error) => console.error("copy failed", error));
}

function TerminalWindow(props: TerminalWindowProps) {
  const { win, active } = props;
  const sessionId = win.sessionId;
  const bodyRef = useRef<HTMLDivElement>(null);
  const termRef = useRef<Terminal | null>(null);
  const fitRef = useRef<FitAddon | null>(null);
  const [emulator, setEmulator] = useState<Emulator | null>(null);
  const search: SearchAddon | null = emulator?.search ?? null;
  const [findOpen, setFindOpen] = useState(false);
  const [findRequest, setFindRequest] = useState(0);
  const lineRef = useRef("");
  const middlePressAt = useRef(-Infinity);
  // A match to show once the emulator exists (a window out of view has none yet).
  const pendingReveal = useRef<FoundMatch | null>(null);
  const revealRef = useRef<((found: FoundMatch) => void) | null>(null);
  const seen = useFirstSeen(bodyRef, active);
  // Handlers set up once per session read the newest props through this.
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  // A search result may pick the window before its emulator exists; it is shown once it does.
  useEffect(
    () =>
      registerRevealTarget(latest.current.win.id, (found) => {
        if (revealRef.current) revealRef.current(found);
        else pendingReveal.current = found;
      }),
    [],
  );

  // The emulator lives as long as the window: a new shell after the old one ended writes on.
  // It is made when the window is first in view (or active), with the others coming into view
  // at the same time, and kept from then on.
  useEffect(() => {
    const body = bodyRef.current;
    if (!seen || !body) return;
    let stopUsing: (() => void) | null = null;
    const cancel = openEmulatorSoon(body, (opened) => {
      stopUsing = wireEmulator(opened);
      setEmulator(opened);
    });
    return () => {
      cancel();
      stopUsing?.();
    };
  }, [seen]);

  /** Wires an opened emulator to the window; gives the teardown, which also disposes it. */
  const wireEmulator = ({ term, fit, search }: Emulator): (() => void) => {
    termRef.current = term;
    fitRef.current = fit;
    followRenderer(term);
    const container = term.element?.parentElement ?? null;
    const stopCorrectingPointer = container ? correctZoomedPointer(container, () => emulatorScreen(term)) : () => {};
    // The web view answers a middle press with a paste of its own (of what it last knew as the
    // primary selection, which may be stale); the press pastes through the shell instead.
    const refuseMiddlePaste = (event: Event) => {
      if (performance.now() - middlePressAt.current > MIDDLE_PASTE_WINDOW_MS) return;
      event.preventDefault();
      event.stopPropagation();
    };
    container?.addEventListener("paste", refuseMiddlePaste, true);
    // Selecting sets the primary selection, as everywhere on the desktop.
    const selectionSubscription = term.onSelectionChange(() => {
      if (term.hasSelection()) putOn("primary", term.getSelection());
    });
    const unregisterControls = registerTerminalControls(latest.current.win.id, {
      copy: () => {
        if (term.hasSelection()) putOn("clipboard", term.getSelection());
      },
      paste: () => pasteFrom(term, "clipboard"),
      find: () => {
        setFindOpen(true);
        setFindRequest((n) => n + 1);
      },
    });
    const reveal = ({ options, fromEnd }: FoundMatch) =>
      afterHeldOutput(term, () => selectMatchFromEnd(term, search, options, fromEnd));
    revealRef.current = reveal;
    if (pendingReveal.current) reveal(pendingReveal.current);
    pendingReveal.current = null;
    return () => {
      if (revealRef.current === reveal) revealRef.current = null;
      selectionSubscription.dispose();
      container?.removeEventListener("paste", refuseMiddlePaste, true);
      stopCorrectingPointer();
      unregisterControls();
      term.dispose();
      if (termRef.current === term) termRef.current = null;
      if (fitRef.current === fit) fitRef.current = null;
    };
  };

  useEffect(() => {
    if (!emulator) return;
    const { term, fit } = emulator;
    if (!sessionId) {
      // No shell yet, or its shell could not start: then Enter asks for a new one.
      const typed = term.onData((data) => {
        const { win: current, onRestart } = latest.current;
        if (current.exitCode !== undefined && pressesEnter(data)) onRestart?.(current.id);
      });
      return () => typed.dispose();
    }
    let unmounted = false;
    let observer: ResizeObserver | null = null;
    let inputSubscriptions: { dispose(): void }[] = [];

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
      // Only the active window takes the keys: a restore mounts many at once.
      nextTurn(() => {
        if (!unmounted && latest.current.active) term.focus();
      });
      const send = (data: string) =>
        invoke("write_session", { id: sessionId, data }).catch((error) => console.error("write_session failed", error));
      const typed = term.onData((data) => {
        const { win: current, onCommand, onRestart } = latest.current;
        if (current.exitCode !== undefined) {
          // The shell is gone: keys go nowhere, and Enter starts a new one.
          if (pressesEnter(data)) onRestart?.(current.id);
          return;
        }
        send(data);
        const { buffer, committed } = captureLine(lineRef.current, data);
        lineRef.current = buffer;
        for (const line of committed) onCommand(current.id, line);
      });
      const reported = term.onBinary((data) => {
        const text = binaryInputAsText(data);
        if (text !== null && latest.current.win.exitCode === undefined) send(text);
      });
      inputSubscriptions = [typed, reported];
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
      for (const subscription of inputSubscriptions) subscription.dispose();
      unregisterTerminalOutput(sessionId);
    };
  }, [sessionId, emulator]);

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

  // A middle press pastes the primary selection (on the press, as GTK does), unless the program
  // in the terminal takes mouse clicks itself.
  const onBodyMouseDown = (event: ReactMouseEvent) => {
    const term = termRef.current;
    if (event.button !== 1 || term === null) return;
    middlePressAt.current = performance.now();
    if (term.modes.mouseTrackingMode !== "none") return;
    event.preventDefault();
    pasteFrom(term, "primary");
  };

  const closeFind = () => {
    setFindOpen(false);
    focusEmulator();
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
      kindClass={
        props.agentState
          ? `agent-outline-${props.agentState.replace(" ", "-")}`
          : !active && props.attention
            ? `attention-${props.attention}`
            : undefined
      }
      header={
        <div className="terminal-heading">
          {props.agentState ? (
            <AgentBadge state={props.agentState} />
          ) : (
            props.attention && <AttentionDot attention={props.attention} />
          )}
          <span className="terminal-title" title="Double-click to rename" onDoubleClick={onTitleDoubleClick}>
            {win.name}
          </span>
          {win.exitCode !== undefined && (
            <span className="terminal-ended" title={`The shell exited with code ${win.exitCode}`}>
              ended
            </span>
          )}
          {isAgentKind(win.terminalKind) && (
            <span className="terminal-agent" title={win.resumeSessionId ?? "conversation not saved yet"}>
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
      <div
        className="terminal-body"
        ref={bodyRef}
        onPointerDown={onBodyPointerDown}
        onMouseDown={onBodyMouseDown}
      />
      {findOpen && search && <FindBar search={search} onClose={closeFind} focusRequest={findRequest} />}
    </WindowFrame>
  );
}

// A change to one window (a move, a new shell) re-renders that window, not every one on the canvas.
export default memo(TerminalWindow);
