// Where a terminal window's emulator lives: a container in the body's own shadow root.
import xtermStyles from "@xterm/xterm/css/xterm.css?inline";
import emulatorStyles from "../assets/emulator.css?inline";
import { EMULATOR_OPTIONS } from "./emulator";

// The emulator paints its scroll area in the theme's background but leaves the viewport behind
// it black, and the strip below the last row (the body's height is rarely whole rows) shows it.
const VIEWPORT_STYLE = `.xterm .xterm-viewport { background-color: ${EMULATOR_OPTIONS.theme?.background}; }`;
const STYLES = `${xtermStyles}\n${emulatorStyles}\n${VIEWPORT_STYLE}`;

/**
 * Puts an emulator's container into the body. An emulator adds style rules of its own whenever
 * it opens or resizes; in the page's document each addition restyles every terminal on the
 * canvas, so opening twenty at once took seconds. Scoped to a shadow root, it restyles only its
 * own terminal. A body that already hosts an emulator has it replaced.
 */
export function hostEmulator(body: HTMLElement, container: HTMLElement): void {
  const root = emulatorRoot(body);
  const style = document.createElement("style");
  style.textContent = STYLES;
  root.replaceChildren(style, container);
}

/** The shadow root of `body` that its emulator goes into. */
export function emulatorRoot(body: HTMLElement): ShadowRoot {
  return body.shadowRoot ?? body.attachShadow({ mode: "open" });
}

/** A container for one emulator, not yet on the page. */
export function emulatorContainer(): HTMLElement {
  const container = document.createElement("div");
  container.className = "emulator-host";
  return container;
}
