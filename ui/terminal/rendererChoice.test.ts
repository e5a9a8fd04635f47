import { describe, expect, it } from "vitest";
import { chooseRenderer, createRendererSetting, parseRendererRequest, WEBGL_MARGIN } from "./rendererChoice";

describe("chooseRenderer", () => {
  it.each([
    { case: "asked for DOM, whatever was measured", request: "dom", measured: { domMs: 500, webglMs: 100 }, renderer: "dom" },
    { case: "asked for WebGL, even unmeasured", request: "webgl", measured: null, renderer: "webgl" },
    { case: "not yet measured", request: "auto", measured: null, renderer: "dom" },
    { case: "WebGL2 not offered", request: "auto", measured: { domMs: 500, webglMs: null }, renderer: "dom" },
    { case: "WebGL clearly faster", request: "auto", measured: { domMs: 500, webglMs: 500 / WEBGL_MARGIN }, renderer: "webgl" },
    { case: "WebGL a little faster: noise", request: "auto", measured: { domMs: 500, webglMs: 450 }, renderer: "dom" },
    { case: "WebGL slower, as with a software rasteriser", request: "auto", measured: { domMs: 300, webglMs: 350 }, renderer: "dom" },
  ] as const)("$case", ({ request, measured, renderer }) => {
    expect(chooseRenderer(request, measured)).toBe(renderer);
  });

  it.each([
    ["dom", "dom"],
    ["webgl", "webgl"],
    ["auto", "auto"],
    ["WebGL", "auto"],
    [null, "auto"],
    [42, "auto"],
  ])("reads the request %j as %s", (value, request) => {
    expect(parseRendererRequest(value)).toBe(request);
  });
});

describe("the renderer setting", () => {
  it("starts with the DOM renderer and tells listeners of each change, once", () => {
    const setting = createRendererSetting();
    const seen: string[] = [];
    const stop = setting.subscribe((renderer) => seen.push(renderer));
    expect(setting.get()).toBe("dom");
    setting.set("webgl");
    setting.set("webgl");
    setting.set("dom");
    stop();
    setting.set("webgl");
    expect(seen).toEqual(["webgl", "dom"]);
    expect(setting.get()).toBe("webgl");
  });
});
