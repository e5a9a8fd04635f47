import { test } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { appBinary, launchApp } from "./harness.mjs";

test("page mounts from the embedded files and logs through the bridge", async () => {
  const app = await launchApp();
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    const url = await app.driver.getCurrentUrl();
    assert.match(url, /^orvane:\/\/app\//);
    const reply = await app.invoke("log_frontend", { message: "round trip" });
    assert.deepEqual(reply, { ok: null });
    await app.waitForOutput("[FRONTEND] round trip\n");
  } finally {
    await app.close();
  }
});

test("reply records reach the page with their keys in the order the core builds them", async () => {
  const project = mkdtempSync(path.join(tmpdir(), "orvane-keys-"));
  for (const name of ["a.txt", "b.txt", "c.txt", "d.txt"]) writeFileSync(path.join(project, name), name);
  const app = await launchApp();
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    assert.deepEqual(await app.invoke("save_canvas_state", { projectPath: project, state: JSON.stringify({ projectPath: project, lastUsed: 1 }) }), { ok: null });
    // The keys are read in the page, as the page's transport decodes a reply (arrays keep
    // their order on the way back through the driver; objects do not).
    const keysOf = (cmd, args) =>
      app.driver.executeAsyncScript(
        `const [cmd, args, done] = arguments;
         window.orvaneBridge.command({ cmd, args }).then((reply) => {
           const records = typeof reply === "string" ? JSON.parse(reply) : reply;
           done(records.map((record) => Object.keys(record)));
         }, (err) => done(String(err)));`,
        cmd,
        args,
      );
    // The order was lost at random, so each command is asked several times.
    for (let round = 0; round < 5; round++) {
      assert.deepEqual(await keysOf("list_saved_projects", {}), [["path", "name", "last_used"]]);
      assert.deepEqual(await keysOf("list_dir", { path: project }), Array(4).fill(["name", "path", "is_dir", "size", "modified"]));
    }
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
});

test("console lines are forwarded to a local collector as LOG: and ERR: posts", async () => {
  const bodies = [];
  const collector = http.createServer((req, res) => {
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      bodies.push(body);
      res.end();
    });
  });
  await new Promise((r) => collector.listen(4444, "127.0.0.1", r));
  const app = await launchApp();
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    await app.driver.executeScript(`console.log("hello", { a: 1 }, 2); console.error("it broke"); console.warn("not forwarded");`);
    const end = Date.now() + 5000;
    while (Date.now() < end && !bodies.includes("ERR: it broke")) await new Promise((r) => setTimeout(r, 50));
    assert.ok(bodies.includes('LOG: hello {"a":1} 2'), JSON.stringify(bodies));
    assert.ok(bodies.includes("ERR: it broke"), JSON.stringify(bodies));
    assert.ok(!bodies.some((b) => b.includes("not forwarded")));
  } finally {
    await app.close();
    collector.close();
  }
});

test("a start-up failure stops the process with an error message", async () => {
  const env = { ...process.env, DISPLAY: "", WAYLAND_DISPLAY: "" };
  const run = spawnSync(appBinary, [], { env, encoding: "utf8", timeout: 20000 });
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /^error while running application: .+/m);
  assert.doesNotMatch(run.stdout, /App mounted/);
});
