import { describe, expect, it } from "vitest";
import { parseDiff, type DiffLine } from "./parseDiff";

const HEAD = "diff --git a/f.c b/f.c\nindex 1111111..2222222 100644\n--- a/f.c\n+++ b/f.c\n";
/** Each line as "kind old new text", with "$" after a line that has no line end. */
const shown = (lines: DiffLine[]) =>
  lines.map((l) => `${l.kind[0]} ${l.oldNumber ?? "-"} ${l.newNumber ?? "-"} ${l.text}${l.noNewline ? "$" : ""}`);

describe("parseDiff", () => {
  it.each([
    ["added lines", "@@ -1,2 +1,3 @@\n a\n+b\n c\n", ["c 1 1 a", "a - 2 b", "c 2 3 c"]],
    ["removed lines", "@@ -4,3 +4,2 @@\n d\n-e\n f\n", ["c 4 4 d", "r 5 - e", "c 6 5 f"]],
    ["a changed line", "@@ -10 +10 @@\n-old\n+new\n", ["r 10 - old", "a - 10 new"]],
    ["no newline at end of file", "@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+x\n", ["r 1 - x$", "a - 1 x"]],
    ["CRLF lines keep their text without the CR", "@@ -1,2 +1,2 @@\n one\r\n-two\r\n+TWO\r\n", ["c 1 1 one", "r 2 - two", "a - 2 TWO"]],
    ["an empty context line", "@@ -1,3 +1,3 @@\n a\n \n-b\n+c\n", ["c 1 1 a", "c 2 2 ", "r 3 - b", "a - 3 c"]],
    ["a removed line that starts like a header", "@@ -1,2 +1,1 @@\n keep\n--- gone\n", ["c 1 1 keep", "r 2 - -- gone"]],
  ])("%s", (_what, hunkText, expected) => {
    const diff = parseDiff(HEAD + hunkText);
    expect(diff.hunks).toHaveLength(1);
    expect(diff.hunks[0].header).toBe(hunkText.split("\n")[0]);
    expect(shown(diff.hunks[0].lines)).toEqual(expected);
    expect(diff.binary).toBe(false);
  });

  it("numbers each hunk from its own header", () => {
    const diff = parseDiff(HEAD + "@@ -1 +1,2 @@ int main()\n a\n+b\n@@ -40,2 +41,1 @@\n-y\n z\n");
    expect(diff.hunks.map((h) => h.header)).toEqual(["@@ -1 +1,2 @@ int main()", "@@ -40,2 +41,1 @@"]);
    expect(shown(diff.hunks[1].lines)).toEqual(["r 40 - y", "c 41 41 z"]);
  });

  it("reads a binary change and a rename from the header", () => {
    expect(parseDiff("diff --git a/i.png b/i.png\nindex 1..2 100644\nBinary files a/i.png and b/i.png differ\n")).toEqual({
      binary: true,
      hunks: [],
    });
    const renamed = parseDiff(
      "diff --git a/old name.c b/new name.c\nsimilarity index 90%\nrename from old name.c\nrename to new name.c\n" +
        "--- a/old name.c\n+++ b/new name.c\n@@ -1 +1 @@\n-a\n+b\n",
    );
    expect([renamed.renamedFrom, renamed.renamedTo, renamed.hunks.length]).toEqual(["old name.c", "new name.c", 1]);
  });

  it("reads nothing from an empty diff or text that is no diff", () => {
    expect(parseDiff("")).toEqual({ binary: false, hunks: [] });
    expect(parseDiff("fatal: something\n")).toEqual({ binary: false, hunks: [] });
  });
});
