// What the agents changed, as a person sees it: git marks in the tree, the Changes window with
// its diff, viewers that follow their file, and one plain line where there is no repository.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchApp, makeHome, startXvfb } from "./harness.mjs";
import { By, openProject, waitFor } from "./page.mjs";

const git = (dir, ...args) =>
  execFileSync("git", ["-C", dir, "-c", "user.name=t", "-c", "user.email=t@t", ...args], { stdio: "pipe" });

function makeFolder(build) {
  const dir = mkdtempSync(path.join(tmpdir(), "orvane-git-"));
  build(dir);
  return dir;
}

async function withApp(project, body, { xvfb }) {
  const home = makeHome();
  // Git looks for a repository no higher than the temporary folder.
  const app = await launchApp({ xvfb, home, env: { GIT_CEILING_DIRECTORIES: tmpdir() } });
  try {
    await openProject(app.driver, project);
    await body(app);
  } finally {
    await app.close();
  }
}

/** Each drawn tree row as "name:mark-class:letter". */
const treeMarks = (driver) =>
  driver.executeScript(`return [...document.querySelectorAll(".tree-rows > .tree-row")].map((r) =>
    [r.querySelector(".tree-name").textContent, [...r.classList].find((c) => c.startsWith("git-")) ?? "",
     r.querySelector(".tree-git-mark")?.textContent ?? ""].join(":"));`);

async function marksBecome(driver, expected, what) {
  await waitFor(async () => JSON.stringify(await treeMarks(driver)) === JSON.stringify(expected), 10000, what).catch(async (error) => {
    throw new Error(`${error.message}; rows: ${JSON.stringify(await treeMarks(driver))}`);
  });
}

async function clickTreeRow(driver, name) {
  const row = await waitFor(
    () => driver.findElement(By.xpath(`//div[contains(@class,'tree-rows')]/div[span[contains(@class,'tree-name') and text()='${name}']]`)),
    10000,
    `the tree row ${name}`,
  );
  await row.click();
}

/** What the Changes window shows: its one-line reason, or its rows as "letter name counts". */
const changesShown = (driver) =>
  driver.executeScript(`const w = document.querySelector(".changes-window"); if (!w) return null;
    const reason = w.querySelector(".changes-reason"); if (reason) return reason.textContent;
    return [...w.querySelectorAll(".changes-row")].map((r) => [...r.children].map((c) => c.textContent).join(" "));`);

async function changesBecome(driver, expected, what) {
  await waitFor(async () => JSON.stringify(await changesShown(driver)) === JSON.stringify(expected), 10000, what).catch(async (error) => {
    throw new Error(`${error.message}; shown: ${JSON.stringify(await changesShown(driver))}`);
  });
}

async function openChanges(driver) {
  const button = await waitFor(() => driver.findElement(By.xpath("//header//button[normalize-space()='Changes']")), 10000, "the Changes button");
  await button.click();
  await waitFor(() => driver.findElement(By.css(".changes-window")), 10000, "the Changes window");
}

const viewerText = (driver, name) =>
  driver.executeScript(
    `for (const w of document.querySelectorAll(".file-window")) {
       if (w.querySelector(".terminal-title").textContent !== arguments[0]) continue;
       return w.querySelector(".file-status.error")?.textContent ?? w.querySelector("pre.file-code, pre.file-text")?.textContent ?? null;
     } return null;`,
    name,
  );

test("an edit is marked in the tree and listed with its diff, a commit clears both, and a viewer follows its file", async () => {
  const project = makeFolder((dir) => {
    mkdirSync(path.join(dir, "src"));
    writeFileSync(path.join(dir, "src", "main.c"), "int main(void) {\n  return 0;\n}\n");
    writeFileSync(path.join(dir, "notes.md"), "first\n");
    writeFileSync(path.join(dir, ".gitignore"), "build/\n");
    git(dir, "init", "-q");
    git(dir, "add", "-A");
    git(dir, "commit", "-qm", "first");
    mkdirSync(path.join(dir, "build"));
    writeFileSync(path.join(dir, "build", "out.o"), "ignored");
  });
  const xvfb = await startXvfb();
  try {
    await withApp(project, async ({ driver }) => {
      await marksBecome(driver, [".git::", "build::", "src::", ".gitignore::", "notes.md::"], "an unchanged tree");

      // The viewer shows the file, and the file as rewritten, and as gone, and back.
      await clickTreeRow(driver, "notes.md");
      await waitFor(async () => (await viewerText(driver, "notes.md")) === "first\n", 10000, "the viewer's first text");
      writeFileSync(path.join(project, "notes.md"), "second\n");
      await waitFor(async () => (await viewerText(driver, "notes.md")) === "second\n", 10000, "the viewer reloaded");
      rmSync(path.join(project, "notes.md"));
      await waitFor(async () => /No such file/i.test((await viewerText(driver, "notes.md")) ?? ""), 10000, "the viewer saying the file is gone");
      writeFileSync(path.join(project, "notes.md"), "third\n");
      await waitFor(async () => (await viewerText(driver, "notes.md")) === "third\n", 10000, "the viewer showing the file back");

      // An agent's edit in a closed folder marks that folder; opened, the file too.
      const longLine = `  puts("hi"); /*${" a comment longer than the window".repeat(10)} */`;
      writeFileSync(path.join(project, "src", "main.c"), `int main(void) {\n${longLine}\n  return 0;\n}\n`);
      writeFileSync(path.join(project, "src", "new.c"), "void f(void) {}\n");
      await marksBecome(driver, [".git::", "build::", "src:git-modified:•", ".gitignore::", "notes.md:git-modified:M"], "the folder marked");
      await clickTreeRow(driver, "src");
      await marksBecome(
        driver,
        [".git::", "build::", "src:git-modified:•", "main.c:git-modified:M", "new.c:git-untracked:U", ".gitignore::", "notes.md:git-modified:M"],
        "the files marked",
      );

      await openChanges(driver);
      await changesBecome(driver, ["M notes.md +1 −1", "M src/main.c +1 −0", "U src/new.c +1 −0"], "the changed files listed");
      // Selecting a file shows its diff with both line numbers.
      const row = await driver.findElement(By.xpath("//li[contains(@class,'changes-row')][button[text()='src/main.c']]"));
      await row.findElement(By.css(".changes-counts")).click();
      const diffRows = await waitFor(
        () => driver.executeScript(`const rows = [...document.querySelectorAll(".changes-diff .diff-hunk, .changes-diff .diff-line")].map((row) =>
          row.classList.contains("diff-hunk") ? row.textContent : [...row.children].map((cell) => cell.textContent).join("|"));
          return rows.length > 0 ? rows : null;`),
        10000,
        "the diff of src/main.c",
      );
      assert.deepEqual(diffRows, ["@@ -1,3 +1,4 @@", "1|1| |int main(void) {", `|2|+|${longLine}`, "2|3| |  return 0;", "3|4| |}"]);
      // A line longer than the view is not cut off: the diff scrolls sideways to its end.
      const [scrollWidth, clientWidth] = await driver.executeScript(`const diff = document.querySelector(".changes-diff"); return [diff.scrollWidth, diff.clientWidth];`);
      assert.ok(scrollWidth > clientWidth, `the diff scrolls sideways (${scrollWidth} px of content in ${clientWidth} px)`);

      // A commit clears the marks and the list.
      git(project, "add", "-A");
      git(project, "commit", "-qm", "second");
      await marksBecome(driver, [".git::", "build::", "src::", "main.c::", "new.c::", ".gitignore::", "notes.md::"], "the marks cleared");
      await changesBecome(driver, "No changes since the last commit.", "the list cleared");
    }, { xvfb });
  } finally {
    xvfb.process.kill("SIGTERM");
    rmSync(project, { recursive: true, force: true });
  }
});

test("without a usable repository the tree shows no marks and the Changes window says why in one line", async () => {
  const plain = makeFolder((dir) => writeFileSync(path.join(dir, "a.txt"), "a\n"));
  const broken = makeFolder((dir) => {
    writeFileSync(path.join(dir, "a.txt"), "a\n");
    git(dir, "init", "-q");
    // A repository whose own folder cannot be read: here its files are garbage.
    writeFileSync(path.join(dir, ".git", "HEAD"), "garbage\n");
    rmSync(path.join(dir, ".git", "objects"), { recursive: true });
  });
  const xvfb = await startXvfb();
  try {
    for (const [project, reason] of [
      [plain, "This folder is not in a git work tree."],
      [broken, "The git repository here cannot be read."],
    ]) {
      await withApp(project, async ({ driver }) => {
        await waitFor(async () => (await treeMarks(driver)).includes("a.txt::"), 10000, "the tree");
        await openChanges(driver);
        await changesBecome(driver, reason, "the reason");
        assert.equal((await driver.findElements(By.css(".tree-git-mark"))).length, 0);
        writeFileSync(path.join(project, "a.txt"), "changed\n");
        await new Promise((r) => setTimeout(r, 700));
        assert.equal((await driver.findElements(By.css(".tree-git-mark"))).length, 0);
        assert.equal(await changesShown(driver), reason);
      }, { xvfb });
    }
  } finally {
    xvfb.process.kill("SIGTERM");
    rmSync(plain, { recursive: true, force: true });
    rmSync(broken, { recursive: true, force: true });
  }
});
