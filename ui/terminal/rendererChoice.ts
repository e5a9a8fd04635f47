// Which renderer draws the terminals: the one asked for (ORVANE_RENDERER), or else WebGL only
// where the web view offers it and it measured clearly faster here than the DOM renderer.

export type Renderer = "dom" | "webgl";
export type RendererRequest = Renderer | "auto";

/** How long each renderer took to show the same output; webgl is null when WebGL2 is not offered. */
export interface RendererTimes {
  domMs: number;
  webglMs: number | null;
}

/** WebGL must be at least this much faster: figures this close are the machine's noise. */
export const WEBGL_MARGIN = 1.25;

export function parseRendererRequest(value: unknown): RendererRequest {
  return value === "dom" || value === "webgl" ? value : "auto";
}

export function chooseRenderer(request: RendererRequest, measured: RendererTimes | null): Renderer {
  if (request !== "auto") return request;
  if (measured === null || measured.webglMs === null) return "dom";
  return measured.webglMs * WEBGL_MARGIN <= measured.domMs ? "webgl" : "dom";
}

export interface RendererSetting {
  get(): Renderer;
  set(renderer: Renderer): void;
  subscribe(listener: (renderer: Renderer) => void): () => void;
}

/** The page's renderer: the DOM one until a choice is made; every terminal follows it. */
export function createRendererSetting(): RendererSetting {
  let current: Renderer = "dom";
  const listeners = new Set<(renderer: Renderer) => void>();
  return {
    get: () => current,
    set(renderer) {
      if (renderer === current) return;
      current = renderer;
      for (const listener of listeners) listener(renderer);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export const rendererSetting = createRendererSetting();
