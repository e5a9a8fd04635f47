// Where a terminal window's emulator lives: a container in the body's own shadow root.
import xtermStyles from "@xterm/xterm/css/xterm.css?inline";
import emulatorStyles from "../assets/emulator.css?inline";

const STYLES = `${xtermStyles}\n${emulatorStyles}`;

/**
 * The element to open an emulator into. An emulator adds style rules of its own whenever it
 * opens or resizes; in the page's document each addition restyles every terminal on the
 * canvas, so opening twenty at once took seconds. Scoped to a shadow root, it restyles only its
 * own terminal. A body that already hosts an emulator gets a fresh container.
 */
export function emulatorContainer(body: HTMLElement): HTMLElement {
  const root = body.shadowRoot ?? body.attachShadow({ mode: "open" });
  const style = document.createElement("style");
  style.textContent = STYLES;
  const container = document.createElement("div");
  container.className = "emulator-host";
  root.replaceChildren(style, container);
  return container;
}
