import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { homeWithRecordingBrowser, launchApp } from "./harness.mjs";
import { EMULATOR_PART, Key, PROMPT, openProject, terminalWindows, typeInto, waitFor, waitForScreen, windowTitle } from "./page.mjs";

const program = path.join(path.dirname(fileURLToPath(import.meta.url)), "fixtures", "hostile_output.mjs");

/** Viewport coordinates of the middle of `text` on the emulator's screen, or null. */
function textPosition(driver, win, text) {
  return driver.executeScript(
    `const rows = (${EMULATOR_PART})(arguments[0], ".xterm-rows");
     for (const row of rows ? rows.children : []) {
       const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
       for (let node = walker.nextNode(); node; node = walker.nextNode()) {
         const at = node.data.indexOf(arguments[1]);
         if (at < 0) continue;
         const range = document.createRange();
         range.setStart(node, at);
         range.setEnd(node, at + arguments[1].length);
         const box = range.getBoundingClientRect();
         return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
       }
     }
     return null;`,
    win,
    text,
  );
}

/** The page's clipboard text, read the way page script can. */
function clipboardText(driver) {
  return driver.executeScript(`
    const area = document.createElement("textarea");
    document.body.appendChild(area);
    area.focus();
    document.execCommand("paste");
    const text = area.value;
    area.remove();
    return text;`);
}

test("hostile output runs nothing, writes no clipboard, opens no link of a refused kind, and the terminal carries on", async () => {
  const { home, opened } = homeWithRecordingBrowser([
    "x-scheme-handler/https",
    "x-scheme-handler/http",
    "x-scheme-handler/javascript",
    "x-scheme-handler/data",
    "x-scheme-handler/file",
    "text/plain",
  ]);
  const project = mkdtempSync(path.join(tmpdir(), "orvane-hostile-"));
  const app = await launchApp({ home });
  try {
    await app.waitForOutput("[FRONTEND] App mounted");
    await openProject(app.driver, project);
    const [win] = await waitFor(async () => {
      const wins = await terminalWindows(app.driver);
      return wins.length === 1 ? wins : null;
    }, 10000, "the terminal window");
    await waitForScreen(app.driver, win, PROMPT, "the prompt");
    const url = await app.driver.getCurrentUrl();
    await app.driver.executeScript(`
      const area = document.createElement("textarea");
      area.value = "clipboard before";
      document.body.appendChild(area);
      area.select();
      document.execCommand("copy");
      area.remove();`);
    assert.equal(await clipboardText(app.driver), "clipboard before", "the test can read the clipboard");

    await typeInto(app.driver, win, `${process.execPath} ${program}`, Key.ENTER);
    // The page answers while the flood streams in.
    const answered = async () => (await app.driver.executeScript("return 6 * 7")) === 42;
    const deadline = Date.now() + 150000;
    while (!(await textPosition(app.driver, win, "HOSTILE-END"))) {
      assert.ok(await answered(), "the page stopped answering");
      assert.deepEqual(await app.invoke("default_root"), { ok: home });
      await new Promise((r) => setTimeout(r, 500));
      if (Date.now() > deadline) assert.fail("the hostile output never finished");
    }
    await typeInto(app.driver, win, "echo after-$((6*7))", Key.ENTER);
    await waitForScreen(app.driver, win, /^after-42\s*$/m, "a command after the unterminated control string", 20000);

    for (const text of ["JSLINK", "FILELINK", "DATALINK", "WEBLINK"]) {
      const { x, y } = await textPosition(app.driver, win, text);
      await app.driver.actions().move({ x, y }).pause(100).click().perform();
    }
    // The allowed link arriving shows that clicks reach links; the others went nowhere.
    await waitFor(() => opened().length > 0, 10000, "the web link to reach the browser");
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(opened(), ["https://example.test/allowed"]);
    assert.equal(await app.driver.executeScript("return window.__hostile ?? null"), null, "page script ran from output");
    assert.equal(await app.driver.getCurrentUrl(), url);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    assert.equal(await clipboardText(app.driver), "clipboard before", "output wrote the clipboard");
    assert.equal(await app.driver.getTitle(), "Orvane");
    assert.ok((await windowTitle(app.driver, win)).length < 100, "the terminal's title took the huge one");
  } finally {
    await app.close();
    rmSync(home, { recursive: true, force: true });
    rmSync(project, { recursive: true, force: true });
  }
});
