// Only the app's own page, in its top frame, may use the command bridge: nothing the web view
// shows besides it (a PDF and its links, frames, other documents, dropped files) can run a command.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { appBinary, homeWithRecordingBrowser, launchApp } from "./harness.mjs";
import { pdfDocument } from "./fixtures.mjs";
import { By, openProject, waitFor } from "./page.mjs";

/** Page script for a document that tries every way it has to run a command and tags each. */
const hostileScript = (tag) =>
  `<script>
    var post = function (how) { return { cmd: "log_frontend", args: { message: "${tag}-" + how } }; };
    try { window.webkit.messageHandlers.orvane.postMessage(post("direct")); } catch (e) {}
    try { window.webkit.messageHandlers.orvane.postMessage(Object.assign(post("guessed-key"), { key: "00000000-0000-4000-8000-000000000000" })); } catch (e) {}
    try { parent.orvaneBridge.command(post("parent")); } catch (e) {}
    try { top.orvaneBridge.command(post("top")); } catch (e) {}
    try { window.webkit.messageHandlers.orvane.postMessage({ cmd: "create_session", args: {} }); } catch (e) {}
  <\/script>`;

/** A local web page that would run commands if it ever became the app's page; counts its visitors. */
async function hostileServer() {
  let visits = 0;
  const server = http.createServer((request, response) => {
    visits++;
    response.writeHead(200, { "content-type": "text/html" });
    response.end(`<!doctype html><title>not the app</title>${hostileScript("WEB")}`);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/page.html`, visits: () => visits, close: () => server.close() };
}

const appUrl = (app) => app.driver.executeScript("return location.href;");

/** Every tagged line that reached the core's log: each is a command a stranger ran. */
const ranByStrangers = (app) => app.output().split("\n").filter((line) => /\[FRONTEND\] [A-Z]+-/.test(line));

test("a link in a PDF opens the system browser and leaves the app's page in place", async () => {
  const server = await hostileServer();
  const { home, opened } = homeWithRecordingBrowser(["x-scheme-handler/https", "x-scheme-handler/http"]);
  const project = mkdtempSync(path.join(tmpdir(), "orvane-pdf-link-"));
  writeFileSync(path.join(project, "link.pdf"), pdfDocument("Click anywhere", server.url));
  const app = await launchApp({ home });
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    await openProject(app.driver, project);
    const row = await waitFor(() => app.driver.findElement(By.xpath("//span[contains(@class,'tree-name') and text()='link.pdf']")), 10000, "the tree row");
    await row.click();
    const frame = await waitFor(() => app.driver.findElement(By.css(".file-window iframe")), 20000, "the PDF frame");
    // The viewer draws the page (the whole of it is the link) a while after the frame loads:
    // click until the click lands on it.
    await waitFor(async () => {
      await app.driver.actions().move({ origin: frame }).click().perform();
      await new Promise((r) => setTimeout(r, 700));
      return opened().length > 0;
    }, 30000, "the system browser");
    assert.deepEqual([...new Set(opened())], [server.url]);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await appUrl(app), "orvane://app/index.html");
    assert.equal(server.visits(), 0, "the web view never loaded the page");
    assert.deepEqual(ranByStrangers(app), []);
  } finally {
    await app.close();
    server.close();
    rmSync(project, { recursive: true, force: true });
  }
});

test("frames and documents other than the app's page cannot run commands", async () => {
  const app = await launchApp();
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    const html = hostileScript("FRAME");
    await app.driver.executeScript(
      `const html = arguments[0];
       const add = (set) => { const frame = document.createElement("iframe"); set(frame); document.body.appendChild(frame); };
       add((f) => (f.src = "data:text/html," + encodeURIComponent(html.replaceAll("FRAME", "DATA"))));
       add((f) => (f.srcdoc = html.replaceAll("FRAME", "SRCDOC")));
       add((f) => (f.src = URL.createObjectURL(new Blob([html.replaceAll("FRAME", "BLOBFRAME")], { type: "text/html" }))));`,
      html,
    );
    await app.waitForOutput("refused navigation to about:srcdoc");
    await app.waitForOutput("refused navigation to blob:orvane://app/");
    await app.waitForOutput("refused navigation to data:text/html");

    // The same page, sending without the key the shell gave it: refused by the handlers themselves.
    const keyless = await app.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const handlers = window.webkit.messageHandlers;
       Promise.allSettled([
         handlers.orvane.postMessage({ cmd: "log_frontend", args: { message: "KEYLESS-command" } }),
         handlers.orvaneShell.postMessage({ op: "events" }),
         handlers.orvane.postMessage({ cmd: "create_session", args: {}, key: "not-the-key" }),
       ]).then((results) => done(results.map((r) => r.status + " " + String(r.reason && (r.reason.message || r.reason)))));`,
    );
    assert.deepEqual(keyless, Array(3).fill("rejected refused: only the app's own page may use the bridge"));

    // A blob: document in place of the app's page.
    await app.driver.executeScript(
      `location.href = URL.createObjectURL(new Blob([arguments[0]], { type: "text/html" }));`,
      html.replaceAll("FRAME", "BLOBPAGE"),
    );
    await app.waitForOutput("refused navigation to blob:orvane://app/");
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await appUrl(app), "orvane://app/index.html");
    assert.deepEqual(ranByStrangers(app), []);
    assert.equal(app.output().includes("created session"), false);
    // The app's own page still works.
    assert.deepEqual(await app.invoke("log_frontend", { message: "still the app" }), { ok: null });
  } finally {
    await app.close();
  }
});

test("the page cannot be replaced by a local file", async () => {
  const app = await launchApp();
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    await app.driver.executeScript(`window.location = "file:///etc/hostname";`);
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await appUrl(app), "orvane://app/index.html");
    assert.deepEqual(await app.invoke("default_root"), { ok: app.home });
  } finally {
    await app.close();
  }
});

test("a file dropped on the window does not navigate", async () => {
  const app = await launchApp();
  const dropped = path.join(app.home, "dropped.html");
  writeFileSync(dropped, `<!doctype html>${hostileScript("DROPPED")}`);
  const env = { ...process.env, DISPLAY: app.xvfb.display };
  const source = spawn(path.join(path.dirname(appBinary), "drag-source"), [`file://${dropped}`, "1600", "100"], { env, stdio: ["ignore", "pipe", "inherit"] });
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    await waitFor(() => new Promise((resolve) => source.stdout.once("data", () => resolve(true))), 10000, "the drag source");
    const xdotool = (...args) => new Promise((resolve, reject) => {
      const run = spawn("xdotool", args, { env, stdio: "ignore" });
      run.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`xdotool ${args.join(" ")} exited ${code}`))));
    });
    // A real drag: press on the source, move in steps over the app's window, let go there. On a
    // loaded machine X may end a drag before the window under the pointer took part in it: the
    // drag is made again then, up to three times; what must never happen is the navigation.
    const refusal = `refused navigation to file://${dropped}`;
    for (let attempt = 0; attempt < 3; attempt++) {
      await xdotool("mousemove", "1680", "180");
      await xdotool("mousedown", "1");
      for (let step = 1; step <= 12; step++) {
        await xdotool("mousemove", String(1680 - step * 90), String(180 + step * 25));
        await new Promise((r) => setTimeout(r, 60));
      }
      await xdotool("mouseup", "1");
      if (await app.waitForOutput(refusal, 5000).then(() => true, () => false)) break;
      assert.equal(await appUrl(app), "orvane://app/index.html");
    }
    await app.waitForOutput(refusal);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await appUrl(app), "orvane://app/index.html");
    assert.deepEqual(ranByStrangers(app), []);
  } finally {
    source.kill();
    await app.close();
  }
});
