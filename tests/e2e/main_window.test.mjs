// The main window fits the screen it opens on and comes back at the size it was left at.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { launchApp, makeHome, startXvfb } from "./harness.mjs";
import { waitFor } from "./page.mjs";

/** The app window's size in screen pixels, as the X server has it. */
function windowSize(app) {
  const env = { ...process.env, DISPLAY: app.xvfb.display };
  const id = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Orvane$"], { env, encoding: "utf8" }).trim().split("\n")[0];
  const geometry = execFileSync("xdotool", ["getwindowgeometry", id], { env, encoding: "utf8" });
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(geometry);
  return { id, width: Number(width), height: Number(height) };
}

test("at 200 % on a 1920 × 1080 screen the window opens no larger than the screen", async () => {
  const xvfb = await startXvfb("1920x1080x24");
  const app = await launchApp({ xvfb, env: { GDK_SCALE: "2" } });
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    const size = await waitFor(() => windowSize(app), 10000, "the window");
    assert.ok(size.width <= 1920 && size.height <= 1080, JSON.stringify(size));
    assert.ok(size.width >= 1800 && size.height >= 1000, `it still fills most of the screen: ${JSON.stringify(size)}`);
  } finally {
    await app.close();
    xvfb.process.kill("SIGTERM");
  }
});

test("the window comes back at the size it was left at", async () => {
  const home = makeHome();
  const first = await launchApp({ home });
  try {
    await first.waitForOutput("[FRONTEND] App mounted");
    const { id } = await waitFor(() => windowSize(first), 10000, "the window");
    execFileSync("xdotool", ["windowsize", id, "1234", "777"], { env: { ...process.env, DISPLAY: first.xvfb.display } });
    await waitFor(() => windowSize(first).width === 1234, 5000, "the new size");
    // Written once the size has settled.
    await new Promise((r) => setTimeout(r, 1500));
  } finally {
    await first.close({ keepHome: true });
  }
  const second = await launchApp({ home });
  try {
    await second.waitForOutput("[FRONTEND] App mounted");
    const size = await waitFor(() => windowSize(second), 10000, "the window");
    assert.deepEqual([size.width, size.height], [1234, 777]);
  } finally {
    await second.close();
  }
});
