import { test } from "node:test";
import assert from "node:assert/strict";
import { renameSync } from "node:fs";
import path from "node:path";
import { homeWithRecordingBrowser, launchApp, repoRoot, By, Key } from "./harness.mjs";
import { waitFor } from "./page.mjs";

test("the page is served from the executable alone, and only its own files", async () => {
  const dist = path.join(repoRoot, "ui/dist");
  const moved = path.join(repoRoot, "ui/dist.moved-by-test");
  renameSync(dist, moved);
  try {
    const app = await launchApp();
    try {
      await app.waitForOutput("[FRONTEND] App mounted");
      const statuses = await app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        Promise.all(["/index.html", "/nope.js", "/../../etc/passwd", "/assets/"].map((p) =>
          fetch("orvane://app" + p).then((r) => r.status, () => "error"))).then(done);`);
      assert.equal(statuses[0], 200);
      assert.deepEqual(statuses.slice(1).map((s) => (s === "error" ? 404 : s)), [404, 404, 404]);
    } finally {
      await app.close();
    }
  } finally {
    renameSync(moved, dist);
  }
});

test("the window opens at 1400 x 900 and cannot be made smaller than 1100 x 700", async () => {
  const app = await launchApp();
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    const inner = () => app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
    assert.deepEqual(await inner(), [1400, 900]);
    assert.equal(await app.driver.getTitle(), "Orvane");
    await app.driver.manage().window().setRect({ width: 800, height: 500 });
    const [w, h] = await waitFor(async () => {
      const size = await inner();
      return size[0] !== 1400 || size[1] !== 900 ? size : null;
    }, 3000, "the window to change size").catch(() => inner());
    assert.ok(w >= 1100 && h >= 700, `inner size ${w} x ${h} is below the minimum`);
    await app.driver.manage().window().setRect({ width: 1700, height: 1000 });
    const grown = await waitFor(async () => {
      const size = await inner();
      return size[0] === 1700 ? size : null;
    }, 3000, "the window to grow");
    assert.deepEqual(grown, [1700, 1000]);
  } finally {
    await app.close();
  }
});

test("a Ctrl-click on an https link goes to the desktop's default handler and the page stays", async () => {
  const { home, opened } = homeWithRecordingBrowser(["x-scheme-handler/https", "x-scheme-handler/http"]);
  const app = await launchApp({ home });
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    const before = await app.driver.getCurrentUrl();
    await app.driver.executeScript(`
      const a = document.createElement("a");
      a.id = "probe-link"; a.href = "https://example.test/docs?q=1"; a.textContent = "docs";
      a.style.cssText = "position:fixed;left:600px;top:400px;z-index:99999;font-size:24px;background:#fff";
      document.body.appendChild(a);`);
    const link = await app.driver.findElement(By.id("probe-link"));
    await app.driver.actions().keyDown(Key.CONTROL).click(link).keyUp(Key.CONTROL).perform();
    assert.deepEqual(await waitFor(() => opened().length > 0 && opened(), 5000, "the handler to run"), ["https://example.test/docs?q=1"]);
    assert.equal(await app.driver.getCurrentUrl(), before);
  } finally {
    await app.close();
  }
});

test("page script sending arguments nested too deeply gets an error and the app stays up", async () => {
  const app = await launchApp();
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    // Resolves {ok}, {err}, or {unanswered} when no reply came within 3 s.
    const send = (depth) =>
      app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         let deep = [];
         for (let i = 1; i < arguments[0]; i++) deep = [deep];
         setTimeout(() => done({ unanswered: true }), 3000);
         window.orvaneBridge.command({ cmd: "default_root", args: { x: deep } })
           .then((text) => done({ ok: JSON.parse(text) }), (err) => done({ err: String(err && err.message || err) }));`,
        depth,
      );
    // The bridge's wrapper is one level, the message a second, its arguments a third: 253 levels
    // of arrays fit.
    assert.deepEqual(await send(253), { ok: app.home });
    assert.deepEqual(await send(254), { err: "message nested deeper than 256 levels" });
    assert.deepEqual(await send(20000), { err: "message nested deeper than 256 levels" });
    // Past about 40000 levels WebKit's own messaging gives up before the shell sees anything.
    await send(100000);
    assert.deepEqual(await app.invoke("default_root"), { ok: app.home });
  } finally {
    await app.close();
  }
});

test("page script sending the shell's own messages with members of the wrong type gets an error and the app stays up", async () => {
  const app = await launchApp();
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    const send = (message) =>
      app.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         setTimeout(() => done({ unanswered: true }), 3000);
         window.orvaneBridge.shell(arguments[0])
           .then((text) => done({ ok: text }), (err) => done({ err: String(err && err.message || err) }));`,
        message,
      );
    for (const message of [{ op: 5 }, { op: ["openUrl"] }, { op: "openUrl", url: 7 }, { op: "openUrl", url: { href: "https://x" } }, [1, 2]]) {
      const reply = await send(message);
      assert.ok(typeof reply.err === "string" && reply.err.length > 0, `${JSON.stringify(message)} -> ${JSON.stringify(reply)}`);
    }
    assert.deepEqual(await app.invoke("default_root"), { ok: app.home });
  } finally {
    await app.close();
  }
});
