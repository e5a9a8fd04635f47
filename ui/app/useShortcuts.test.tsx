// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { registerTerminalControls } from "../terminal/terminalControls";
import { useShortcuts, type ShortcutActions } from "./useShortcuts";

let container: HTMLDivElement;
let root: Root;
let actions: ShortcutActions;
const terminal = { copy: vi.fn(), paste: vi.fn(), find: vi.fn() };
let unregister: () => void;

function Harness() {
  useShortcuts(actions);
  return (
    <>
      <div className="terminal-body" tabIndex={0} />
      <input className="field" />
    </>
  );
}

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  actions = { fit: vi.fn(), resetZoom: vi.fn(), nextWindow: vi.fn(), previousWindow: vi.fn(), newTerminal: vi.fn(), nextNeedsYou: vi.fn(), searchWindows: vi.fn(), activeId: () => "w1" };
  Object.values(terminal).forEach((f) => f.mockReset());
  unregister = registerTerminalControls("w1", terminal);
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root.render(<Harness />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  unregister();
});

/** Presses a key on the element; returns whether the element itself heard it, and the event. */
function press(selector: string, init: KeyboardEventInit) {
  const target = container.querySelector(selector)!;
  const heard = vi.fn();
  target.addEventListener("keydown", heard);
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  target.removeEventListener("keydown", heard);
  return { heard: heard.mock.calls.length > 0, prevented: event.defaultPrevented };
}

const chord = (key: string, code: string): KeyboardEventInit => ({ key, code, ctrlKey: true, shiftKey: true });

describe("page shortcuts on the keyboard", () => {
  it.each([
    ["copy", chord("C", "KeyC"), () => terminal.copy],
    ["paste", chord("V", "KeyV"), () => terminal.paste],
    ["find", chord("F", "KeyF"), () => terminal.find],
    ["fit", chord(")", "Digit0"), () => actions.fit],
    ["back to 100 %", chord("!", "Digit1"), () => actions.resetZoom],
    ["next window", chord("}", "BracketRight"), () => actions.nextWindow],
    ["next window that needs you", chord("J", "KeyJ"), () => actions.nextNeedsYou],
    ["previous window", chord("{", "BracketLeft"), () => actions.previousWindow],
    ["new terminal", chord("Enter", "Enter"), () => actions.newTerminal],
    ["search all windows", chord("S", "KeyS"), () => actions.searchWindows],
  ])("%s is taken before the terminal hears it", (_name, init, action) => {
    expect(press(".terminal-body", init)).toEqual({ heard: false, prevented: true });
    expect(action()).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["Ctrl+C", { key: "c", code: "KeyC", ctrlKey: true }],
    ["a letter", { key: "a", code: "KeyA" }],
    ["Ctrl+Shift+A", chord("A", "KeyA")],
  ])("%s goes on to the terminal", (_name, init) => {
    expect(press(".terminal-body", init)).toEqual({ heard: true, prevented: false });
    expect(terminal.copy).not.toHaveBeenCalled();
  });

  it("leaves copy and paste to a focused text field, but fits from there", () => {
    expect(press(".field", chord("C", "KeyC"))).toEqual({ heard: true, prevented: false });
    expect(press(".field", chord("V", "KeyV"))).toEqual({ heard: true, prevented: false });
    expect(terminal.copy).not.toHaveBeenCalled();
    expect(terminal.paste).not.toHaveBeenCalled();
    expect(press(".field", chord(")", "Digit0")).prevented).toBe(true);
    expect(actions.fit).toHaveBeenCalledTimes(1);
  });

  it("opens one terminal for a held-down Ctrl+Shift+Enter", () => {
    press(".terminal-body", chord("Enter", "Enter"));
    expect(press(".terminal-body", { ...chord("Enter", "Enter"), repeat: true })).toEqual({ heard: false, prevented: true });
    expect(actions.newTerminal).toHaveBeenCalledTimes(1);
  });
});
