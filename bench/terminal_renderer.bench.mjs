// The emulator's two renderers in the app's web view on this display: the same output written
// into a bare emulator drawn by the DOM renderer and by the WebGL one, and what WebGL the web
// view offers (under Xvfb, Mesa's software rasteriser).
import { launchApp } from "../tests/e2e/harness.mjs";
import { bareSeconds, loadBareEmulator } from "./bareEmulator.mjs";

const SIZE = Number(process.env.ORVANE_BENCH_MB ?? 30) * 1024 * 1024;
const RUNS = Number(process.env.ORVANE_BENCH_RUNS ?? 3);
const median = (values) => [...values].sort((x, y) => x - y)[Math.floor(values.length / 2)];

const app = await launchApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 600000 });
  const gl = await driver.executeScript(
    `const context = document.createElement("canvas").getContext("webgl2");
     if (!context) return null;
     const info = context.getExtension("WEBGL_debug_renderer_info");
     return info ? context.getParameter(info.UNMASKED_RENDERER_WEBGL) : context.getParameter(context.RENDERER);`,
  );
  console.log(`WebGL2 in the web view: ${gl === null ? "not offered" : gl}`);
  await loadBareEmulator(driver);
  const dom = [];
  const webgl = [];
  const mb = SIZE / 1e6;
  // In turns, so that the machine's changing load falls on both alike.
  for (let run = 0; run < RUNS; run++) {
    dom.push(mb / (await bareSeconds(driver, SIZE)));
    if (gl !== null) webgl.push(mb / (await bareSeconds(driver, SIZE, { webgl: true })));
  }
  const list = (rates) => rates.map((r) => r.toFixed(1)).join(", ");
  console.log(`DOM renderer: ${median(dom).toFixed(1)} MB/s median of ${RUNS} runs of ${mb.toFixed(0)} MB (${list(dom)})`);
  if (gl !== null) {
    console.log(`WebGL renderer: ${median(webgl).toFixed(1)} MB/s median (${list(webgl)}); WebGL / DOM ${(median(webgl) / median(dom)).toFixed(2)}`);
  }
} finally {
  await app.close();
}
