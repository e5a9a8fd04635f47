import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, startXvfb } from "./harness.mjs";
import { moovAtEndMp4, paddedMp4, pdfDocument, pngImage, VIDEO_FIXTURES } from "./fixtures.mjs";
import { By, openProject, waitFor, windowBox } from "./page.mjs";

const TS_SOURCE = `export interface Point { x: number; y: number }\nexport function norm(p: Point): number {\n  return Math.hypot(p.x, p.y); // length\n}\n`;
// Markup that would report itself through the bridge if the page ever ran it.
const report = (tag) => `window.orvaneBridge.command({cmd:'log_frontend',args:{message:'${tag}'}})`;
const HTML_TEXT = `<img src=x onerror="${report("HTML-TEXT-RAN")}">`;
const SVG = `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30" onload="${report("SVG-ONLOAD-RAN")};top.document.title='svg'">
<script>${report("SVG-SCRIPT-RAN")};top.document.title='svg';</script><rect width="40" height="30" fill="#3a7"/></svg>`;

// 52 MB of numbered lines: far over what is shown whole.
const HUGE_LINES = 1300000;
const HUGE_LOG = Array.from({ length: HUGE_LINES }, (_, i) => `line ${String(i + 1).padStart(9, "0")} of the agent log .......`).join("\n") + "\n";
// Longer than the first read that tells text from binary.
const MAKEFILE = "all: app\n\napp: main.o\n\tcc -o app main.o\n" + "# padding\n".repeat(2000);

function makeProject() {
  const dir = mkdtempSync(path.join(tmpdir(), "orvane-files-"));
  mkdirSync(path.join(dir, "src"));
  writeFileSync(path.join(dir, "src", "main.ts"), TS_SOURCE);
  writeFileSync(path.join(dir, "shot.png"), pngImage(37, 23));
  writeFileSync(path.join(dir, "doc.pdf"), pdfDocument("Orvane test page"));
  copyFileSync(VIDEO_FIXTURES.mp4, path.join(dir, "clip.mp4"));
  copyFileSync(VIDEO_FIXTURES.webm, path.join(dir, "clip.webm"));
  writeFileSync(path.join(dir, "evil.svg"), SVG);
  writeFileSync(path.join(dir, "html.txt"), HTML_TEXT);
  // 1.5 MB: loads, but is over the highlight limit, so it is shown as plain text.
  writeFileSync(path.join(dir, "plain.log"), HTML_TEXT + "\n" + `${"x".repeat(99)}\n`.repeat(15000));
  writeFileSync(path.join(dir, "huge.log"), HUGE_LOG);
  writeFileSync(path.join(dir, "empty.txt"), "");
  for (const name of ["Prog.cs", "look.scss"]) writeFileSync(path.join(dir, name), "x");
  writeFileSync(path.join(dir, "Makefile"), MAKEFILE);
  writeFileSync(path.join(dir, "blob.bin"), Buffer.from([0x7f, 0x45, 0x4c, 0x46, 0, 1, 2, 0]));
  writeFileSync(path.join(dir, "gone.md"), "# soon deleted");
  return dir;
}

async function clickTreeFile(driver, name) {
  const row = await waitFor(
    () => driver.findElement(By.xpath(`//span[contains(@class,'tree-name') and text()='${name}']`)),
    10000,
    `the tree row ${name}`,
  );
  await row.click();
}

/** The file window titled `name`, once its body is no longer loading. */
async function fileWindow(driver, name) {
  return waitFor(async () => {
    for (const win of await driver.findElements(By.css(".file-window"))) {
      const title = await win.findElement(By.css(".terminal-title")).getText();
      if (title !== name) continue;
      const loading = await win.findElements(By.xpath(".//div[contains(@class,'file-status') and text()='Loading…']"));
      return loading.length === 0 ? win : null;
    }
    return null;
  }, 20000, `the file window ${name}`);
}

// What a tail shows: the notice, whole lines from its start, and the file's last line.
const TAIL = ["showing the last 2 MB of 52 MB", true, `line ${HUGE_LINES} of the agent log .......`];

async function tailOf(driver, name) {
  const win = await fileWindow(driver, name);
  return waitFor(
    () => inWindow(driver, win, `const pre = win.querySelector(".file-text, .file-code");
      if (!pre || !pre.textContent.endsWith("${HUGE_LINES} of the agent log .......\\n")) return null;
      const lines = pre.textContent.split("\\n");
      return [win.querySelector(".file-notice")?.textContent, /^line \\d{9} of the agent log \\.{7}$/.test(lines[0]), lines[lines.length - 2].replace(/^line 0*/, "line ")];`),
    20000,
    `the end of ${name}`,
  );
}

const inWindow = (driver, win, script) => driver.executeScript(`const win = arguments[0]; ${script}`, win);

// Read in one step: a video's error text can move from the player's box to the window's own
// (when the window's re-read of the changed file also fails), replacing the element it is in.
const statusOf = async (driver, name) => {
  const win = await fileWindow(driver, name);
  return waitFor(() => inWindow(driver, win, `return win.querySelector(".file-status.error")?.textContent;`), 5000, `the error text of ${name}`);
};

test("file windows show text, media and failures; the same file opens once and survives a reopen", async () => {
  const xvfb = await startXvfb();
  const home = makeHome();
  const project = makeProject();
  try {
    await viewFilesThenReopen(xvfb, home, project);
  } finally {
    xvfb.process.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
    rmSync(project, { recursive: true, force: true });
  }
});

async function viewFilesThenReopen(xvfb, home, project) {
  const videoUrls = {};
  let app = await launchApp({ xvfb, home });
  try {
    const { driver } = app;
    await openProject(driver, project);
    const title = await driver.getTitle();

    await clickTreeFile(driver, "src");
    await clickTreeFile(driver, "main.ts");
    const code = await fileWindow(driver, "main.ts");
    const tokens = await waitFor(
      () => inWindow(driver, code, `return Array.from(win.querySelectorAll("pre.file-code code span[class^='hljs-']")).map((s) => s.className + ":" + s.textContent);`).then((t) => (t.length ? t : null)),
      20000,
      "highlighted tokens",
    );
    assert.ok(tokens.includes("hljs-keyword:interface"), tokens.join());
    assert.ok(tokens.includes("hljs-comment:// length"), tokens.join());
    assert.equal(await inWindow(driver, code, `return getComputedStyle(win.querySelector(".hljs-keyword")).color;`), "rgb(244, 112, 103)");
    assert.equal(await code.findElement(By.css(".terminal-title")).getAttribute("title"), path.join(project, "src", "main.ts"));

    // The same file again: still one window, and it becomes the active one.
    await clickTreeFile(driver, "shot.png");
    await fileWindow(driver, "shot.png");
    await clickTreeFile(driver, "main.ts");
    await waitFor(async () => (await code.getAttribute("class")).includes("active"), 5000, "main.ts active again");
    assert.equal((await driver.findElements(By.xpath("//span[contains(@class,'terminal-title') and text()='main.ts']"))).length, 1);

    const image = await inWindow(driver, await fileWindow(driver, "shot.png"), `const img = win.querySelector("img.file-media");
      return img.decode().then(() => ({ src: img.src, w: img.naturalWidth, h: img.naturalHeight, alt: img.alt }));`);
    assert.match(image.src, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}$/);
    assert.deepEqual({ ...image, src: "" }, { src: "", w: 37, h: 23, alt: "shot.png" });

    await clickTreeFile(driver, "doc.pdf");
    const pdf = await fileWindow(driver, "doc.pdf");
    assert.deepEqual(
      await inWindow(driver, pdf, `const f = win.querySelector("iframe.file-media"); return [f.src.slice(0, 28), f.title];`),
      ["data:application/pdf;base64,", "doc.pdf"],
    );
    // The viewer's document has an origin of its own, so once it has replaced the frame's first
    // blank document the page can no longer reach it (WebKit sends the frame no load event here).
    await waitFor(() => inWindow(driver, pdf, `return win.querySelector("iframe.file-media").contentDocument === null;`), 20000, "the PDF frame's document to load");

    for (const name of ["clip.mp4", "clip.webm"]) {
      await clickTreeFile(driver, name);
      const video = await fileWindow(driver, name);
      await waitFor(() => inWindow(driver, video, `const v = win.querySelector("video.file-media"); return v.controls && v.readyState >= 2;`), 20000, `${name} to have a frame`);
      videoUrls[name] = await inWindow(driver, video, `return win.querySelector("video.file-media").src;`);
      assert.match(videoUrls[name], /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}$/);
    }

    await clickTreeFile(driver, "evil.svg");
    const svg = await inWindow(driver, await fileWindow(driver, "evil.svg"), `const img = win.querySelector("img.file-media");
      return img.decode().then(() => [img.src, img.naturalWidth > 0]);`);
    assert.match(svg[0], /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}$/);
    assert.equal(svg[1], true);

    await clickTreeFile(driver, "html.txt");
    const htmlText = await fileWindow(driver, "html.txt");
    await waitFor(() => inWindow(driver, htmlText, `return !!win.querySelector("pre.file-code code span, pre.file-code code") && win.querySelector("pre.file-code").textContent;`), 10000, "the html.txt block");
    assert.equal(await inWindow(driver, htmlText, `return [win.querySelectorAll(".file-body img").length, win.querySelector("pre.file-code").textContent].join("|");`), `0|${HTML_TEXT}`);

    await clickTreeFile(driver, "plain.log");
    const plain = await fileWindow(driver, "plain.log");
    const plainLength = HTML_TEXT.length + 1 + 100 * 15000;
    // A long text fills in over several tasks.
    await waitFor(() => inWindow(driver, plain, `return win.querySelector("pre.file-text")?.textContent.length === ${plainLength};`), 20000, "all of plain.log");
    assert.deepEqual(
      await inWindow(driver, plain, `const pre = win.querySelector("pre.file-text"); return [win.querySelectorAll(".file-code, .file-body img").length, pre.textContent.length, pre.textContent.split("\\n")[0]];`),
      [0, plainLength, HTML_TEXT],
    );

    await clickTreeFile(driver, "empty.txt");
    assert.equal(await inWindow(driver, await fileWindow(driver, "empty.txt"), `const pre = win.querySelector("pre.file-text"); return pre ? pre.textContent + "|" + win.querySelectorAll(".file-code").length : null;`), "|0");

    await clickTreeFile(driver, "huge.log");
    assert.deepEqual(await tailOf(driver, "huge.log"), TAIL);
    // Files of no known kind are shown as text when their start is text, and refused when not.
    await clickTreeFile(driver, "Makefile");
    const makefile = await fileWindow(driver, "Makefile");
    await waitFor(() => inWindow(driver, makefile, `return win.querySelectorAll(".file-code .hljs-section, .file-code .hljs-keyword").length > 0;`), 20000, "the Makefile highlighted");
    assert.equal(await inWindow(driver, makefile, `return win.querySelector(".file-code").textContent;`), MAKEFILE);
    for (const name of ["Prog.cs", "look.scss"]) {
      await clickTreeFile(driver, name);
      const shown = await inWindow(driver, await fileWindow(driver, name), `return win.querySelector(".file-text, .file-code")?.textContent ?? null;`);
      assert.equal(shown, "x", name);
    }
    await clickTreeFile(driver, "blob.bin");
    assert.equal(await statusOf(driver, "blob.bin"), "Unsupported file type for preview.");

    // Listed, then deleted before it is read.
    rmSync(path.join(project, "gone.md"));
    await clickTreeFile(driver, "gone.md");
    assert.equal(await statusOf(driver, "gone.md"), "No such file or directory (os error 2)");
    const gone = await fileWindow(driver, "gone.md");
    const before = await windowBox(driver, gone);
    const header = await gone.findElement(By.css(".terminal-header"));
    await driver.actions().move({ origin: header, x: -60 }).press().move({ origin: header, x: -20, y: 30 }).release().perform();
    const after = await windowBox(driver, gone);
    assert.deepEqual([after.x - before.x, after.y - before.y], [40, 30]);

    // Nothing in the SVG or the texts ever ran.
    await new Promise((r) => setTimeout(r, 500));
    assert.doesNotMatch(app.output(), /SVG-SCRIPT-RAN|SVG-ONLOAD-RAN|HTML-TEXT-RAN/);
    assert.equal(await driver.getTitle(), title);
    await new Promise((r) => setTimeout(r, 1200)); // past the autosave
  } finally {
    await app.close({ keepHome: true, keepXvfb: true });
  }

  app = await launchApp({ xvfb, home });
  try {
    const { driver } = app;
    const item = await waitFor(() => driver.findElement(By.css(".project-item .project-path")), 10000, "the saved project");
    await item.click();
    const code = await fileWindow(driver, "main.ts");
    await waitFor(() => inWindow(driver, code, `return win.querySelectorAll(".file-code .hljs-keyword").length > 0;`), 20000, "restored highlighting");
    assert.deepEqual(await tailOf(driver, "huge.log"), TAIL);
    // A restored video plays from a URL of its own: the last run's token died with it.
    const video = await fileWindow(driver, "clip.mp4");
    await waitFor(() => inWindow(driver, video, `return win.querySelector("video.file-media").readyState >= 2;`), 20000, "the restored clip.mp4 to have a frame");
    const restoredUrl = await inWindow(driver, video, `return win.querySelector("video.file-media").src;`);
    assert.match(restoredUrl, /^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}$/);
    assert.notEqual(restoredUrl.slice(-32), videoUrls["clip.mp4"].slice(-32));
  } finally {
    await app.close({ keepHome: true, keepXvfb: true });
  }
}

/** One GET from outside the app: its status, headers and body. */
function httpGet(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http
      .get(url, { headers }, (response) => {
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
      })
      .on("error", reject);
  });
}

const closeFileWindow = async (driver, name) => (await (await fileWindow(driver, name)).findElement(By.css(".close-btn"))).click();

test("a video of any size plays from the media server, which serves it only while its window is open", async () => {
  const dir = mkdtempSync(path.join(tmpdir(), "orvane-media-"));
  const clip = readFileSync(VIDEO_FIXTURES.mp4);
  // 100 MB with its index at the end, as cameras write it: the player must read the end first.
  const big = moovAtEndMp4(clip, 100000000);
  writeFileSync(path.join(dir, "big.mp4"), big);
  writeFileSync(path.join(dir, "doomed.mp4"), paddedMp4(clip, 5000000));
  const app = await launchApp();
  try {
    const { driver } = app;
    // Readied at start, before any video opens: the media framework's plugin cache is built in
    // the fresh home, so that the first video does not wait for the scan.
    const pluginCache = path.join(app.home, "cache", "gstreamer-1.0");
    await waitFor(() => existsSync(pluginCache) && readdirSync(pluginCache).some((f) => f.startsWith("registry.")), 60000, "the media framework's plugin cache");
    await openProject(driver, dir);
    await clickTreeFile(driver, "big.mp4");
    const video = await fileWindow(driver, "big.mp4");
    await waitFor(() => inWindow(driver, video, `return win.querySelector("video.file-media").readyState >= 2;`), 30000, "big.mp4 to have a frame");
    const url = await inWindow(driver, video, `return win.querySelector("video.file-media").src;`);

    // The URL answers ranges while the window is open, to requests addressed to the loopback
    // address only.
    const part = await httpGet(url, { Range: "bytes=99999990-" });
    assert.deepEqual([part.status, part.headers["content-range"], part.headers["content-type"]], [206, "bytes 99999990-99999999/100000000", "video/mp4"]);
    assert.deepEqual(part.body, big.subarray(99999990));
    const port = new URL(url).port;
    assert.equal((await httpGet(url, { Range: "bytes=0-7", Host: `rebound.example:${port}` })).status, 404);

    // The page may play media from the media server and nowhere else.
    const refused = await driver.executeAsyncScript(
      `const done = arguments[0];
       const video = document.createElement("video");
       document.addEventListener("securitypolicyviolation", (e) => { video.remove(); done(e.effectiveDirective); }, { once: true });
       video.src = "data:video/mp4;base64,AAAAIGZ0eXBpc29t";
       document.body.appendChild(video);
       setTimeout(() => done(null), 5000);`,
    );
    assert.equal(refused, "media-src");

    await closeFileWindow(driver, "big.mp4");
    await waitFor(async () => (await httpGet(url, { Range: "bytes=0-7" })).status === 404, 5000, "the closed window's URL to be dropped");

    // Deleted while open: the player's next read fails, and the window says so and stays a window.
    await clickTreeFile(driver, "doomed.mp4");
    const doomed = await fileWindow(driver, "doomed.mp4");
    await waitFor(() => inWindow(driver, doomed, `return win.querySelector("video.file-media").readyState >= 2;`), 20000, "doomed.mp4 to have a frame");
    rmSync(path.join(dir, "doomed.mp4"));
    await inWindow(driver, doomed, `win.querySelector("video.file-media").load();`);
    await waitFor(async () => (await doomed.findElements(By.css(".file-status.error"))).length > 0, 10000, "the error text");
    assert.equal(await statusOf(driver, "doomed.mp4"), "The video stopped: its file was deleted, changed or cannot be played.");
    const before = await windowBox(driver, doomed);
    const header = await doomed.findElement(By.css(".terminal-header"));
    await driver.actions().move({ origin: header, x: -60 }).press().move({ origin: header, x: -20, y: 30 }).release().perform();
    const after = await windowBox(driver, doomed);
    assert.deepEqual([after.x - before.x, after.y - before.y], [40, 30]);
  } finally {
    await app.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
