// Builds a terminal emulator with the page's look, fitted to its container, whose web
// links open in the system browser, and searchable.
import { Terminal, type ITerminalOptions } from "@xterm/xterm";
import { FitAddon } from "@xterm/addon-fit";
import { SearchAddon } from "@xterm/addon-search";
import { WebLinksAddon } from "@xterm/addon-web-links";
import { WebglAddon } from "@xterm/addon-webgl";
import { postShellMessage } from "../bridge/transport";
import { swallowNotificationEscapes } from "./notificationEscapes";
import { rendererSetting, type Renderer, type RendererSetting } from "./rendererChoice";
import { scrollbackSetting, type ScrollbackSetting } from "./scrollbackSetting";
import type { Grid } from "./emulatorGrid";

export const EMULATOR_OPTIONS: ITerminalOptions = {
  // Emoji come last, from a colour emoji font: the monospace fonts have none, and without one
  // the emulator draws them as empty boxes.
  fontFamily: '"IBM Plex Mono", Menlo, Monaco, "Courier New", monospace, "Noto Color Emoji", "Apple Color Emoji", "Segoe UI Emoji"',
  fontSize: 13,
  cursorBlink: true,
  // The find field highlights matches with decorations, which the emulator counts as proposed API.
  allowProposedApi: true,
  theme: {
    background: "#0a0b10",
    foreground: "#a0a8b7",
    cursor: "#ffffff",
    selectionBackground: "rgba(255, 255, 255, 0.2)",
  },
  // Links that programs print with a hidden target (OSC 8). The emulator offers only http and
  // https ones (a javascript:, file: or data: target never becomes a link), and they go to the
  // system browser like printed web links; the default would ask with a blocking dialog and
  // then open a blank web view window, which the shell refuses.
  linkHandler: {
    activate: (_event, uri) => openLinkInBrowser(uri),
    allowNonHttpProtocols: false,
  },
};

/**
 * Hands a link to the window shell, which opens web, mail and phone links in the
 * system browser; the app never opens a second web view window.
 */
export function openLinkInBrowser(url: string): void {
  // Deferred so that a missing shell (a plain browser) rejects instead of throwing here.
  Promise.resolve()
    .then(() => postShellMessage({ op: "openUrl", url }))
    .catch((error) => console.error("open link failed", error));
}

export interface Emulator {
  term: Terminal;
  fit: FitAddon;
  search: SearchAddon;
}

/**
 * Keeps the emulator's scrollback at the setting while it lives; an add-on, so that disposing
 * the emulator also stops the following.
 */
function followScrollback(term: Terminal, setting: ScrollbackSetting): void {
  const stop = setting.subscribe((lines) => {
    term.options.scrollback = lines;
  });
  term.loadAddon({ activate: () => {}, dispose: stop });
}

/**
 * A new emulator with its fit, web-link and search add-ons loaded, not yet opened; of `grid`'s
 * size when given, else of the emulator's default one.
 */
export function createEmulator(setting: ScrollbackSetting = scrollbackSetting, grid?: Grid): Emulator {
  const term = new Terminal({ ...EMULATOR_OPTIONS, ...grid, scrollback: setting.get() });
  followScrollback(term, setting);
  const fit = new FitAddon();
  const search = new SearchAddon();
  term.loadAddon(fit);
  term.loadAddon(new WebLinksAddon((_event, url) => openLinkInBrowser(url)));
  term.loadAddon(search);
  swallowNotificationEscapes(term);
  return { term, fit, search };
}

/**
 * Draws an opened emulator with the page's renderer while it lives. A lost WebGL context (a GPU
 * reset, or more terminals than the web view keeps contexts for) leaves that emulator on the DOM
 * renderer, which draws the screen again from the emulator's buffer: nothing shown is lost.
 */
export function followRenderer(term: Terminal, setting: RendererSetting = rendererSetting): void {
  let webgl: WebglAddon | null = null;
  let lost = false;
  const dropWebgl = () => {
    const addon = webgl;
    webgl = null;
    addon?.dispose();
  };
  const apply = (renderer: Renderer) => {
    if (renderer === "dom") {
      dropWebgl();
      return;
    }
    if (webgl || lost) return;
    try {
      const addon = new WebglAddon();
      addon.onContextLoss(() => {
        lost = true;
        dropWebgl();
      });
      term.loadAddon(addon);
      webgl = addon;
    } catch {
      // No WebGL2 here: the DOM renderer stays.
    }
  };
  apply(setting.get());
  const stop = setting.subscribe(apply);
  // The emulator disposes its add-ons itself; this one only stops following.
  term.loadAddon({ activate: () => {}, dispose: () => ((webgl = null), stop()) });
}
