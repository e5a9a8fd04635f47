import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./harness.mjs";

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
