// Picks the terminals' renderer once the page has settled: the one asked for, or else the faster
// of the two on this machine, each timed showing the same output in a terminal of its own.
import { Terminal } from "@xterm/xterm";
import { WebglAddon } from "@xterm/addon-webgl";
import type { Invoke } from "../workspace/types";
import { EMULATOR_OPTIONS } from "./emulator";
import { chooseRenderer, parseRendererRequest, rendererSetting, type RendererSetting, type RendererTimes } from "./rendererChoice";

/** Long enough that the page's start-up work is done and the timing is the renderers' own. */
const PROBE_DELAY_MS = 3000;
/** About a second of output for either renderer here; many screens' worth, as in a flood. */
const PROBE_CHUNKS = 48;

function probeChunk(index: number): string {
  let text = "";
  for (let line = 0; text.length < 8000; line++) {
    const n = index * 100 + line;
    text += `${String(n).padStart(6, "0")} \x1b[3${n % 8}mcolour\x1b[0m \x1b[1mbold\x1b[0m the quick brown fox jumps over the lazy dog\r\n`;
  }
  return text;
}

/** Milliseconds to parse and show the probe's output, or null when the renderer cannot run. */
async function timeRenderer(webgl: boolean): Promise<number | null> {
  const host = document.createElement("div");
  // Drawn like any terminal (a hidden one would skip the painting being timed), but unseen.
  host.style.cssText = "position:fixed;left:0;top:0;width:640px;height:400px;opacity:0.01;pointer-events:none;z-index:-1";
  document.body.append(host);
  const term = new Terminal({ ...EMULATOR_OPTIONS, scrollback: 1000 });
  try {
    term.open(host);
    if (webgl) {
      try {
        term.loadAddon(new WebglAddon());
      } catch {
        return null;
      }
    }
    const start = performance.now();
    await new Promise<void>((resolve) => {
      for (let i = 0; i < PROBE_CHUNKS; i++) term.write(probeChunk(i), i === PROBE_CHUNKS - 1 ? resolve : undefined);
    });
    await new Promise((resolve) => requestAnimationFrame(resolve));
    return performance.now() - start;
  } finally {
    term.dispose();
    host.remove();
  }
}

export async function measureRenderers(): Promise<RendererTimes> {
  const domMs = (await timeRenderer(false)) ?? Infinity;
  const webglMs = await timeRenderer(true);
  return { domMs, webglMs };
}

/** Sets the page's renderer: at once when one is asked for, else after timing both. */
export async function pickRenderer(invoke: Invoke, setting: RendererSetting = rendererSetting): Promise<void> {
  const request = parseRendererRequest(await invoke("get_renderer", {}).catch(() => "auto"));
  if (request !== "auto") {
    setting.set(request);
    return;
  }
  // Without WebGL2 there is nothing to choose between.
  if (typeof WebGL2RenderingContext === "undefined") return;
  await new Promise((resolve) => setTimeout(resolve, PROBE_DELAY_MS));
  const measured = await measureRenderers();
  window.__addLog?.(`renderer timed: DOM ${measured.domMs.toFixed(0)} ms, WebGL ${measured.webglMs === null ? "not offered" : `${measured.webglMs.toFixed(0)} ms`}`);
  setting.set(chooseRenderer(request, measured));
}
