// The sidebar's tree as a person uses it: it follows the disk, keeps its open folders with the
// project, stays responsive on a huge folder, opens linked folders and names that are not UTF-8,
// and the picker opens a typed folder on Enter.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, startXvfb } from "./harness.mjs";
import { By, openProject, waitFor } from "./page.mjs";

const ROW_HEIGHT = 26;

function makeProject(build) {
  const dir = mkdtempSync(path.join(tmpdir(), "orvane-tree-"));
  build(dir);
  return dir;
}

/** The tree's drawn rows as text (caret, name, count), pinned rows left out. */
const treeRows = (driver) =>
  driver.executeScript(
    `return [...document.querySelectorAll(".tree-rows > .tree-row")].map((r) => r.textContent);`,
  );

async function treeRow(driver, name) {
  return waitFor(
    () => driver.findElement(By.xpath(`//div[contains(@class,'tree-rows')]/div[contains(@class,'tree-row')][span[contains(@class,'tree-name') and text()='${name}']]`)),
    10000,
    `the tree row ${name}`,
  );
}

async function clickRow(driver, name) {
  await (await treeRow(driver, name)).click();
}

/** The text a file window shows, once it is loaded. */
async function fileWindowText(driver, name) {
  return waitFor(async () => {
    for (const win of await driver.findElements(By.css(".file-window"))) {
      if ((await win.findElement(By.css(".terminal-title")).getText()) !== name) continue;
      return driver.executeScript(
        `const w = arguments[0]; return w.querySelector(".file-status.error")?.textContent ?? w.querySelector("pre.file-code, pre.file-text")?.textContent ?? null;`,
        win,
      );
    }
    return null;
  }, 20000, `the file window ${name}`);
}

/** Waits until the rows drawn read `expected`; resolves with how long that took. */
async function rowsBecome(driver, expected, what, timeoutMs = 10000) {
  const start = Date.now();
  await waitFor(async () => JSON.stringify(await treeRows(driver)) === JSON.stringify(expected), timeoutMs, what).catch(async (error) => {
    throw new Error(`${error.message}; rows: ${JSON.stringify(await treeRows(driver))}`);
  });
  return Date.now() - start;
}

async function withApp(project, body, { home = makeHome(), xvfb } = {}) {
  const ownXvfb = !xvfb;
  xvfb ??= await startXvfb();
  try {
    const app = await launchApp({ xvfb, home });
    try {
      await body(app);
    } finally {
      await app.close({ keepHome: true, keepXvfb: true });
    }
  } finally {
    if (ownXvfb) xvfb.process.kill("SIGTERM");
  }
}

test("the tree shows new files and folders as they appear, and its open folders come back with the project", async () => {
  const project = makeProject((dir) => {
    mkdirSync(path.join(dir, "logs"));
    mkdirSync(path.join(dir, "src"));
    writeFileSync(path.join(dir, "logs", "a.log"), "first\n");
    writeFileSync(path.join(dir, "README.md"), "# readme\n");
  });
  const home = makeHome();
  const xvfb = await startXvfb();
  try {
    await withApp(project, async ({ driver }) => {
      await openProject(driver, project);
      await rowsBecome(driver, ["▸logs", "▸src", "README.md"], "the project's top level");
      await clickRow(driver, "logs");
      await rowsBecome(driver, ["▾logs1", "a.log", "▸src", "README.md"], "logs open");

      // What an agent does: a new folder at the top and a new file in an open folder.
      mkdirSync(path.join(project, "types"));
      writeFileSync(path.join(project, "logs", "b.log"), "second\n");
      const took = await rowsBecome(driver, ["▾logs2", "a.log", "b.log", "▸src", "▸types", "README.md"], "the new entries");
      console.log(`# the tree showed the new entries ${took} ms after they were made`);

      // Removed and renamed entries go too.
      rmSync(path.join(project, "logs", "a.log"));
      execFileSync("mv", [path.join(project, "src"), path.join(project, "source")]);
      await rowsBecome(driver, ["▾logs1", "b.log", "▸source", "▸types", "README.md"], "the removal and the rename");

      // A closed folder is no longer watched, and is read afresh when opened again.
      await clickRow(driver, "logs");
      writeFileSync(path.join(project, "logs", "c.log"), "third\n");
      await clickRow(driver, "logs");
      await rowsBecome(driver, ["▾logs2", "b.log", "c.log", "▸source", "▸types", "README.md"], "logs read again on opening");
      await clickRow(driver, "types");
      await rowsBecome(driver, ["▾logs2", "b.log", "c.log", "▸source", "▾types0", "README.md"], "types open");
      await new Promise((r) => setTimeout(r, 1200)); // past the layout's save delay
    }, { home, xvfb });

    writeFileSync(path.join(project, "types", "index.d.ts"), "export {};\n");
    await withApp(project, async ({ driver }) => {
      await openProject(driver, project);
      await rowsBecome(driver, ["▾logs2", "b.log", "c.log", "▸source", "▾types1", "index.d.ts", "README.md"], "the open folders after reopening");
      writeFileSync(path.join(project, "types", "more.d.ts"), "export {};\n");
      await rowsBecome(driver, ["▾logs2", "b.log", "c.log", "▸source", "▾types2", "index.d.ts", "more.d.ts", "README.md"], "a restored open folder watched");
    }, { home, xvfb });
  } finally {
    xvfb.process.kill("SIGTERM");
    rmSync(home, { recursive: true, force: true });
    rmSync(project, { recursive: true, force: true });
  }
});

// Records the longest gap between timer ticks in the page: a task that holds the page's thread
// shows as a gap that long.
const START_TASK_PROBE = `
  window.__longestTask = 0;
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    window.__longestTask = Math.max(window.__longestTask, now - last - 4);
    last = now;
    window.__probe = setTimeout(tick, 4);
  };
  window.__probe = setTimeout(tick, 4);`;

test("a folder of 50000 entries opens and scrolls without holding up the page, its row pinned while its children scroll", async () => {
  const project = makeProject((dir) => {
    mkdirSync(path.join(dir, "big"));
    for (let i = 0; i < 50000; i++) writeFileSync(path.join(dir, "big", `f${String(i).padStart(5, "0")}.txt`), "");
    writeFileSync(path.join(dir, "zz-last.md"), "");
  });
  try {
    await withApp(project, async ({ driver }) => {
      await openProject(driver, project);
      await treeRow(driver, "big");
      await driver.executeScript(START_TASK_PROBE);
      await clickRow(driver, "big");
      await waitFor(async () => (await treeRows(driver))[0] === "▾big50000", 30000, "big open with its count");
      const drawn = (await treeRows(driver)).length;
      assert.ok(drawn < 80, `only the rows in view are drawn, not ${drawn}`);

      // Scrolled to the middle, the folder's row stays pinned at the top; a click on it closes the folder.
      const view = await driver.findElement(By.css(".sidebar-tree"));
      for (const row of [10000, 25000, 49990]) {
        await driver.executeScript(`arguments[0].scrollTop = arguments[1]; arguments[0].dispatchEvent(new Event("scroll"));`, view, row * ROW_HEIGHT);
        await waitFor(async () => (await treeRows(driver)).includes(`f${String(row).padStart(5, "0")}.txt`), 5000, `row ${row} drawn`);
      }
      const pinned = await driver.findElement(By.css(".tree-pinned .tree-row"));
      // At the top of the tree's view, over the rows that scroll beneath it.
      const place = await driver.executeScript(
        `const [row, view] = arguments; const r = row.getBoundingClientRect(), v = view.getBoundingClientRect();
         return { name: row.querySelector(".tree-name").textContent, offset: Math.round(r.top - v.top), width: Math.round(r.width) };`,
        pinned,
        view,
      );
      assert.deepEqual(place, { name: "big", offset: 0, width: place.width });
      assert.ok(place.width > 200, `the pinned row spans the tree (${place.width} px)`);
      const longest = await driver.executeScript(`clearTimeout(window.__probe); return window.__longestTask;`);
      console.log(`# longest page task while opening and scrolling 50000 entries: ${Math.round(longest)} ms`);
      // Far above the target, against a loaded machine: drawing every row took seconds. The target
      // itself is measured in bench/file_tree.bench.mjs.
      assert.ok(longest < 1000, `the page was held up for ${Math.round(longest)} ms`);

      await pinned.click();
      await rowsBecome(driver, ["▸big", "zz-last.md"], "big closed from its pinned row");
      assert.equal((await driver.findElements(By.css(".tree-pinned .tree-row"))).length, 0);
    });
  } finally {
    rmSync(project, { recursive: true, force: true });
  }
});

test("a linked folder opens as a folder, a link back up is shown but not opened, and its files open", async () => {
  const project = makeProject((dir) => {
    mkdirSync(path.join(dir, "real"));
    writeFileSync(path.join(dir, "real", "inside.txt"), "INSIDE-THE-LINKED-FOLDER\n");
    symlinkSync(".", path.join(dir, "real", "again"));
    symlinkSync("real", path.join(dir, "linked"));
    symlinkSync("missing", path.join(dir, "broken"));
  });
  try {
    await withApp(project, async ({ driver }) => {
      await openProject(driver, project);
      await rowsBecome(driver, ["▸real", "broken", "▸linked"], "the links listed");
      await clickRow(driver, "linked");
      await rowsBecome(driver, ["▸real", "broken", "▾linked2", "again", "inside.txt"], "the linked folder open");
      const again = await treeRow(driver, "again");
      assert.match(await again.getAttribute("class"), /looped/);
      assert.equal(await again.findElement(By.css(".tree-icon")).getAttribute("class"), "tree-icon folder");
      await again.click();
      await rowsBecome(driver, ["▸real", "broken", "▾linked2", "again", "inside.txt"], "the loop left closed");

      await clickRow(driver, "inside.txt");
      assert.equal(await fileWindowText(driver, "inside.txt"), "INSIDE-THE-LINKED-FOLDER\n");
    });
  } finally {
    rmSync(project, { recursive: true, force: true });
  }
});

test("a file and a folder whose names are not UTF-8 open by their exact bytes", async () => {
  const project = makeProject((dir) => {
    const raw = (name) => Buffer.concat([Buffer.from(dir + "/"), Buffer.from(name, "latin1")]);
    writeFileSync(raw("bad_\xff\xfe_bytes.txt"), "EXACT-BYTES-FF-FE\n");
    writeFileSync(raw("bad_\xfe\xff_bytes.txt"), "EXACT-BYTES-FE-FF\n");
    mkdirSync(raw("dir_\xff"));
    writeFileSync(Buffer.concat([raw("dir_\xff"), Buffer.from("/inner.txt")]), "INNER-OF-ODD-FOLDER\n");
  });
  const shown = "bad_\ufffd\ufffd_bytes.txt";
  try {
    await withApp(project, async ({ driver }) => {
      await openProject(driver, project);
      await rowsBecome(driver, ["▸dir_\ufffd", shown, shown], "the names shown with replacement characters");
      const rows = await driver.findElements(By.css(".tree-rows > .tree-row"));
      await rows[1].click();
      const first = await fileWindowText(driver, shown);
      assert.match(first, /^EXACT-BYTES-F[EF]-F[EF]\n$/);
      await rows[2].click();
      // Two names that show alike are two windows with their own contents.
      const texts = await waitFor(async () => {
        const wins = await driver.findElements(By.css(".file-window pre.file-code, .file-window pre.file-text"));
        const all = await Promise.all(wins.map((w) => w.getText()));
        return all.length === 2 && all.every(Boolean) ? all.sort() : null;
      }, 20000, "both windows loaded");
      assert.deepEqual(texts, ["EXACT-BYTES-FE-FF", "EXACT-BYTES-FF-FE"]);

      await clickRow(driver, "dir_\ufffd");
      await clickRow(driver, "inner.txt");
      assert.equal(await fileWindowText(driver, "inner.txt"), "INNER-OF-ODD-FOLDER\n");
    });
  } finally {
    rmSync(project, { recursive: true, force: true });
  }
});

test("Enter typed with the keyboard in the picker's folder field opens the folder", async () => {
  const project = makeProject((dir) => writeFileSync(path.join(dir, "PICKED.md"), ""));
  try {
    await withApp(project, async (app) => {
      const { driver } = app;
      const input = await waitFor(() => driver.findElement(By.css(".project-input")), 10000, "the project picker");
      const env = { ...process.env, DISPLAY: app.xvfb.display };
      const windowId = execFileSync("xdotool", ["search", "--name", "^Orvane$"], { env, encoding: "utf8" }).trim().split("\n")[0];
      const at = await driver.executeScript(
        `const box = arguments[0].getBoundingClientRect(); return { x: Math.round(box.left + 20), y: Math.round(box.top + box.height / 2) };`,
        input,
      );
      execFileSync("xdotool", ["mousemove", "--window", windowId, String(at.x), String(at.y), "click", "1"], { env });
      await waitFor(() => driver.executeScript(`return document.activeElement?.classList.contains("project-input")`), 5000, "the field focused");
      execFileSync("xdotool", ["type", "--delay", "15", project], { env });
      await waitFor(async () => (await input.getAttribute("value")) === project, 5000, "the typed folder in the field");
      execFileSync("xdotool", ["key", "Return"], { env });
      await waitFor(async () => (await driver.findElements(By.css(".project-picker"))).length === 0, 10000, "the picker to close");
      await treeRow(driver, "PICKED.md");
      assert.equal(await driver.findElement(By.css(".sidebar-input")).getAttribute("value"), project);
    });
  } finally {
    rmSync(project, { recursive: true, force: true });
  }
});
