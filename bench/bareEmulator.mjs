// A bare emulator in the app's web view, fed the benchmarks' output as fast as it takes it: the
// reference the app's own terminal windows are measured against.
import { readFileSync } from "node:fs";
import path from "node:path";
import { repoRoot } from "../tests/e2e/harness.mjs";

// The same generator runs here (to write a file for the app) and in the page (for the bare emulator).
export function makeChunk(index) {
  let out = "";
  for (let line = 0; out.length < 8192 - 100; line++) {
    const n = index * 100 + line;
    out += `${String(n).padStart(9, "0")} \x1b[3${n % 8}mcolour\x1b[0m the quick brown fox jumps over the lazy dog ${n % 997}\n`;
  }
  return out;
}

/** Numbered lines as `seq` prints them, a thousand per chunk: the output memory benchmark's flood. */
export function seqChunk(index) {
  let out = "";
  for (let n = index * 1000 + 1; n <= (index + 1) * 1000; n++) out += `${n}\n`;
  return out;
}

const script = (relative) => readFileSync(path.join(repoRoot, "ui/node_modules", relative), "utf8");

/** Puts the emulator (and its WebGL renderer) into the page as globals `Terminal` and `WebglAddon`. */
export async function loadBareEmulator(driver) {
  await driver.executeScript(script("@xterm/xterm/lib/xterm.js"));
  await driver.executeScript(script("@xterm/addon-webgl/lib/addon-webgl.js"));
}

/**
 * Seconds to write `size` characters into a bare emulator with the window's size and options,
 * drawn by the DOM renderer or (`webgl`) the WebGL one, until the frame after the last write.
 * `chunk` makes the output (by default the throughput benchmarks'), and `scrollback` is the
 * emulator's.
 */
export function bareSeconds(driver, size, { webgl = false, chunk = makeChunk, scrollback = 1500 } = {}) {
  return driver.executeAsyncScript(
    `const [source, size, webgl, scrollback, done] = arguments;
     const makeChunk = eval("(" + source + ")");
     const host = document.createElement("div");
     host.style.cssText = "position:fixed;left:0;top:0;width:508px;height:274px;z-index:5000";
     document.body.appendChild(host);
     const term = new Terminal({ fontFamily: '"IBM Plex Mono", monospace', fontSize: 13, scrollback, cursorBlink: true });
     term.open(host);
     if (webgl) term.loadAddon(new WebglAddon.WebglAddon());
     const finish = (seconds) => {
       term.dispose();
       host.remove();
       done(seconds);
     };
     const start = performance.now();
     let written = 0;
     let i = 0;
     // Fed in 8 KiB writes with the emulator's own flow control, as a careful host would.
     let inFlight = 0;
     const pump = () => {
       while (inFlight < 64 && written < size) {
         const chunk = makeChunk(i++);
         written += chunk.length;
         inFlight++;
         const last = written >= size;
         term.write(chunk, () => {
           inFlight--;
           if (last) requestAnimationFrame(() => finish((performance.now() - start) / 1000));
           else pump();
         });
       }
     };
     pump();`,
    chunk.toString(),
    size,
    webgl,
    scrollback,
  );
}
