// The terminals' renderer in the real app: WebGL when asked for, the DOM renderer back with the
// screen's content when the WebGL context is lost, and the measured choice when none is asked for.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp } from "./harness.mjs";
import { EMULATOR_PART, Key, PROMPT, openProject, terminalCount, typeInto, waitFor, waitForScreen } from "./page.mjs";

/** Whether the window's emulator draws into a WebGL canvas, and whether its DOM rows are there. */
function drawing(driver, win) {
  return driver.executeScript(
    `const find = ${EMULATOR_PART};
     const canvas = Array.from(find(arguments[0], ".xterm-screen")?.querySelectorAll("canvas") ?? [])
       .find((c) => c.getContext("webgl2") !== null);
     const rows = find(arguments[0], ".xterm-rows");
     return { webgl: canvas !== undefined, domRows: rows !== null && rows.children.length > 0 };`,
    win,
  );
}

async function withApp(env, run) {
  const project = mkdtempSync(path.join(tmpdir(), "orvane-renderer-"));
  const app = await launchApp({ env });
  try {
    await openProject(app.driver, project);
    const [win] = await terminalCount(app.driver, 1);
    await run(app, win);
  } finally {
    await app.close();
    rmSync(project, { recursive: true, force: true });
  }
}

test("asked for WebGL, a terminal draws with it, and a lost context brings back the DOM renderer with the screen intact", async () => {
  await withApp({ ORVANE_RENDERER: "webgl" }, async (app, win) => {
    const { driver } = app;
    await waitFor(async () => (await drawing(driver, win)).webgl || null, 10000, "a WebGL canvas");
    await typeInto(driver, win, "echo RENDERER-$((6*7))-MARK", Key.ENTER);
    // Lost as a GPU reset loses it; the emulator waits a moment for a restore that never comes.
    await driver.executeScript(
      `const find = ${EMULATOR_PART};
       const canvas = Array.from(find(arguments[0], ".xterm-screen").querySelectorAll("canvas")).find((c) => c.getContext("webgl2"));
       canvas.getContext("webgl2").getExtension("WEBGL_lose_context").loseContext();`,
      win,
    );
    const text = await waitForScreen(driver, win, /RENDERER-42-MARK[\s\S]*[$#]/, "the output on the DOM renderer", 15000);
    assert.match(text, PROMPT);
    assert.deepEqual(await drawing(driver, win), { webgl: false, domRows: true });
    // Typing still reaches the screen.
    await typeInto(driver, win, "echo AFTER-$((1+1))", Key.ENTER);
    await waitForScreen(driver, win, /AFTER-2/, "output after the loss");
  });
});

test("asked for nothing, the page times both renderers and draws with the one it logs as chosen", async () => {
  await withApp({ ORVANE_RENDERER: "" }, async (app, win) => {
    const { driver } = app;
    await waitForScreen(driver, win, PROMPT, "the prompt");
    const line = await app.waitForOutput("renderer timed:", 60000);
    const timed = app.output().match(/renderer timed: DOM (\d+) ms, WebGL (\d+ ms|not offered)/);
    assert.ok(timed, `the timing line: ${line}`);
    const dom = Number(timed[1]);
    const webgl = timed[2] === "not offered" ? null : Number.parseInt(timed[2], 10);
    const expectWebgl = webgl !== null && webgl * 1.25 <= dom;
    await waitFor(async () => ((await drawing(driver, win)).webgl === expectWebgl ? true : null), 10000, `the ${expectWebgl ? "WebGL" : "DOM"} renderer`);
  });
});
