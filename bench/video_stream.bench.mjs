// Videos played from the core's loopback media server: click to first frame for a 20 MB mp4
// and a 500 MB one whose index (moov) is at the end of the file, a seek to the middle of the
// large one, and the web process's memory while it plays. Then images both ways, as a data URL
// read through the bridge and from the media server, to show which is faster.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "../tests/e2e/harness.mjs";
import { moovAtEndMp4, paddedMp4, pngImage, VIDEO_FIXTURES } from "../tests/e2e/fixtures.mjs";
import { openProject, waitFor } from "../tests/e2e/page.mjs";
import { closeWindow, median, ms, openTimed } from "./fileWindows.mjs";
import { processNamed, rssMb, sleep } from "./processMemory.mjs";

const RUNS = Number(process.env.ORVANE_BENCH_RUNS ?? 3);
const FIRST_FRAME = `(win.querySelector("video.file-media")?.readyState ?? 0) >= 2`;

/**
 * Clicks the tree row and times, from the click, each stage until the video's first frame: the
 * window, the video's src set (after the core's open_media_url reply), the player's own events,
 * and the frame itself (readyState >= 2, checked every animation frame).
 */
function openStaged(driver, name) {
  return driver.executeAsyncScript(
    `const [name, done] = arguments;
     const row = Array.from(document.querySelectorAll(".tree-name")).find((e) => e.textContent === name);
     const windowOf = (el) => el.closest(".file-window");
     const ours = (win) => win && win.querySelector(".terminal-title").textContent === name;
     const at = {};
     const start = performance.now();
     const mark = (stage) => { if (!(stage in at)) at[stage] = performance.now() - start; };
     const events = ["loadstart", "loadedmetadata", "loadeddata"];
     // Media events do not bubble; a capturing listener still sees them.
     const onEvent = (e) => { if (e.target.matches?.("video.file-media") && ours(windowOf(e.target))) mark(e.type); };
     for (const type of events) document.addEventListener(type, onEvent, true);
     const watcher = new MutationObserver(() => {
       const video = Array.from(document.querySelectorAll("video.file-media")).find((v) => ours(windowOf(v)));
       if (video?.getAttribute("src")) mark("src");
     });
     watcher.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["src"] });
     row.click();
     const check = () => {
       const win = Array.from(document.querySelectorAll(".file-window")).find(ours);
       if (win) mark("window");
       if ((win?.querySelector("video.file-media")?.readyState ?? 0) >= 2) {
         mark("frame");
         watcher.disconnect();
         for (const type of events) document.removeEventListener(type, onEvent, true);
         done(at);
       } else requestAnimationFrame(check);
     };
     check();`,
    name,
  );
}

const STAGES = ["window", "src", "loadstart", "loadedmetadata", "loadeddata", "frame"];

/** Each stage's median time from the click over `runs`. */
function stageLine(runs) {
  return STAGES.map((stage) => `${stage} ${ms(median(runs.map((r) => r[stage] ?? NaN)))}`).join(", ");
}

/** Seeks the window's video to the middle; the milliseconds until that frame can be shown. */
function seekToMiddle(driver, name) {
  return driver.executeAsyncScript(
    `const [name, done] = arguments;
     const win = Array.from(document.querySelectorAll(".file-window")).find((w) => w.querySelector(".terminal-title").textContent === name);
     const video = win.querySelector("video.file-media");
     const start = performance.now();
     video.addEventListener("seeked", () => {
       const shown = () => (video.readyState >= 2 ? done(performance.now() - start) : requestAnimationFrame(shown));
       shown();
     }, { once: true });
     video.currentTime = video.duration / 2;`,
    name,
  );
}

/** Plays the window's video to its end. */
function playThrough(driver, name) {
  return driver.executeAsyncScript(
    `const [name, done] = arguments;
     const win = Array.from(document.querySelectorAll(".file-window")).find((w) => w.querySelector(".terminal-title").textContent === name);
     const video = win.querySelector("video.file-media");
     video.muted = true;
     video.currentTime = 0;
     video.addEventListener("ended", () => done(video.currentTime), { once: true });
     video.play().catch((e) => done(String(e)));`,
    name,
  );
}

/**
 * An image shown both ways, in the page without a window: the data URL through the bridge (as
 * image windows do) and a URL from the media server; each timed from the request to decoded.
 */
function imageBothWays(driver, file, mime) {
  return driver.executeAsyncScript(
    `const [path, mime, done] = arguments;
     // Raw bridge replies are JSON text.
     const command = async (cmd, args) => JSON.parse(await window.orvaneBridge.command({ cmd, args }));
     const shown = async (src) => { const img = new Image(); img.src = src; await img.decode(); return img.naturalWidth; };
     (async () => {
       let start = performance.now();
       const base64 = await command("read_file_base64", { path, maxBytes: 25000000 });
       await shown("data:" + mime + ";base64," + base64);
       const dataUrl = performance.now() - start;
       start = performance.now();
       const media = await command("open_media_url", { path });
       await shown(media.url);
       const streamed = performance.now() - start;
       await command("close_media_url", { token: media.token });
       return { dataUrl, streamed };
     })().then(done, (e) => done({ error: String(e) }));`,
    file,
    mime,
  );
}

// With ORVANE_LOG=debug the server logs each request, and each run's requests are shown.
const showRequests = process.env.ORVANE_LOG === "debug";
const mediaRequests = (output) =>
  output
    .split("\n")
    .filter((line) => line.startsWith("media: "))
    .map((line) => `    ${line}`)
    .join("\n");

const dir = mkdtempSync(path.join(tmpdir(), "orvane-bench-video-"));
const clip = readFileSync(VIDEO_FIXTURES.mp4);
writeFileSync(path.join(dir, "movie20.mp4"), paddedMp4(clip, 20000000));
writeFileSync(path.join(dir, "movie500.mp4"), moovAtEndMp4(clip, 500000000));
writeFileSync(path.join(dir, "small.png"), pngImage(400, 300));
writeFileSync(path.join(dir, "photo.png"), pngImage(3000, 2000, true));
const app = await launchApp();
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120000 });
  await openProject(driver, dir);
  await waitFor(() => driver.findElement({ css: ".tree-name" }), 10000, "the tree");

  const firstFrame = {};
  for (const name of ["movie20.mp4", "movie500.mp4"]) {
    const staged = [];
    for (let run = 0; run < RUNS; run++) {
      const logged = app.output().length;
      staged.push(await openStaged(driver, name));
      await closeWindow(driver, name);
      if (showRequests) console.log(mediaRequests(app.output().slice(logged)));
    }
    const runs = staged.map((r) => r.frame);
    firstFrame[name] = median(runs);
    console.log(`${name}: click to first frame ${ms(firstFrame[name])} (goal <= 300 ms; runs: ${runs.map(ms).join(", ")})`);
    console.log(`  stages from the click (median): ${stageLine(staged)}`);
  }
  const ratio = firstFrame["movie500.mp4"] / firstFrame["movie20.mp4"];
  console.log(`500 MB (index at the end) against 20 MB: ${ratio.toFixed(2)}x (goal <= 1.3x)`);

  const web = processNamed("WebKitWebProces");
  const network = processNamed("WebKitNetworkPr");
  const before = { web: rssMb(web), network: rssMb(network) };
  const seeks = [];
  let peak = { ...before };
  const sample = setInterval(() => {
    peak = { web: Math.max(peak.web, rssMb(web)), network: Math.max(peak.network, rssMb(network)) };
  }, 50);
  for (let run = 0; run < RUNS; run++) {
    await openTimed(driver, "movie500.mp4", { shown: FIRST_FRAME });
    seeks.push(await seekToMiddle(driver, "movie500.mp4"));
    await playThrough(driver, "movie500.mp4");
    await sleep(300);
    await closeWindow(driver, "movie500.mp4");
  }
  clearInterval(sample);
  console.log(`seek to the middle of movie500.mp4: ${ms(median(seeks))} to its frame (goal <= 300 ms; runs: ${seeks.map(ms).join(", ")})`);
  console.log(
    `memory while movie500.mp4 opens, seeks and plays: web process +${(peak.web - before.web).toFixed(1)} MB (goal <= 50 MB), ` +
      `network process +${(peak.network - before.network).toFixed(1)} MB`,
  );

  for (const [name, size] of [["small.png", "400x300"], ["photo.png", "3000x2000, noisy"]]) {
    const bytes = readFileSync(path.join(dir, name)).length;
    const runs = [];
    for (let run = 0; run < RUNS; run++) runs.push(await imageBothWays(driver, path.join(dir, name), "image/png"));
    const failed = runs.find((r) => r.error);
    if (failed) {
      console.log(`${name}: ${failed.error}`);
      continue;
    }
    console.log(
      `${name} (${size}, ${(bytes / 1e6).toFixed(1)} MB): data URL through the bridge ${ms(median(runs.map((r) => r.dataUrl)))}, ` +
        `from the media server ${ms(median(runs.map((r) => r.streamed)))}  [median of ${RUNS}]`,
    );
  }
} finally {
  await app.close();
  rmSync(dir, { recursive: true, force: true });
}
