// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChangedFile } from "../git/gitStatus";
import DiffView from "./DiffView";
import { ROWS_PER_PIECE } from "./diffRows";
import type { DiffAnswer } from "./useDiff";

// The highlighter answers at once, line by line, marking every token of a side's text as one
// string span; it has kept a keyword colour for the texts that start with "kept".
const colourLines = (text: string, kind: string) =>
  text.split("\n").map((line) => `<span class="hljs-${kind}">${line.replace(/</g, "&lt;")}</span>`);
vi.mock("../files/highlighter", () => ({
  highlightedBefore: (text: string, _language: string | null, perLine: boolean) =>
    text.startsWith("kept") && perLine ? colourLines(text, "keyword") : undefined,
  highlightInWorker: async (text: string, _language: string | null, perLine: boolean) => {
    const lines = colourLines(text, "string");
    return perLine ? lines : [lines.join("\n")];
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
beforeEach(() => {
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

const FILE: ChangedFile = { path: "src/main.c", mark: "modified", added: 1, removed: 1, binary: false };
const HEAD = "diff --git a/src/main.c b/src/main.c\nindex 1..2 100644\n--- a/src/main.c\n+++ b/src/main.c\n";
const ready = (diff: string, extra: Partial<Extract<DiffAnswer, { status: "ready" }>> = {}): DiffAnswer => ({
  status: "ready",
  diff,
  binary: false,
  oldSize: 10,
  newSize: 12,
  ...extra,
});

async function show(answer: DiffAnswer | null, file: ChangedFile | null = FILE) {
  await act(async () => root.render(<DiffView file={file} answer={answer} />));
  await act(async () => {});
}

/** Each row as "old|new|sign|text", hunk headers as they are. */
const rows = () =>
  [...host.querySelectorAll(".diff-hunk, .diff-line")].map((row) =>
    row.classList.contains("diff-hunk") ? row.textContent : [...row.children].map((cell) => cell.textContent).join("|"),
  );
const notice = () => host.querySelector(".diff-notice")?.textContent;

describe("DiffView", () => {
  it.each([
    ["added", "@@ -1 +1,2 @@\n a\n+b\n", ["@@ -1 +1,2 @@", "1|1| |a", "|2|+|b"]],
    ["removed", "@@ -1,2 +1 @@\n a\n-b\n", ["@@ -1,2 +1 @@", "1|1| |a", "2||-|b"]],
    ["changed", "@@ -3 +3 @@\n-x = 1;\n+x = 2;\n", ["@@ -3 +3 @@", "3||-|x = 1;", "|3|+|x = 2;"]],
    ["no newline at end", "@@ -1 +1 @@\n-a\n+a\n\\ No newline at end of file\n", ["@@ -1 +1 @@", "1||-|a", "|1|+|a", "|||No newline at end of file"]],
    ["CRLF lines", "@@ -1 +1 @@\n-one\r\n+two\r\n", ["@@ -1 +1 @@", "1||-|one", "|1|+|two"]],
  ])("%s lines with their numbers on both sides", async (_what, hunks, expected) => {
    await show(ready(HEAD + hunks));
    expect(rows()).toEqual(expected);
  });

  it("escapes the text of lines the highlighter has not coloured, and cuts long diffs into pieces", async () => {
    const many = Array.from({ length: 250 }, (_, i) => `+<b>${i}</b>`).join("\n");
    await show(ready(HEAD + `@@ -0,0 +1,250 @@\n${many}\n`), { ...FILE, path: "big.unknownext" });
    // Pieces past the first screen may follow in later tasks.
    await vi.waitFor(() => expect(host.querySelectorAll(".diff-line")).toHaveLength(250));
    expect(host.querySelector("b")).toBeNull();
    expect(host.querySelectorAll(".diff-code")[0].textContent).toBe("<b>0</b>");
    // The hunk header and 250 lines.
    expect(host.querySelectorAll(".diff-piece")).toHaveLength(Math.ceil(251 / ROWS_PER_PIECE));
    expect(host.querySelectorAll(".diff-line")).toHaveLength(250);
  });

  it("colours each line with the highlighter's markup and the row with its kind", async () => {
    await show(ready(HEAD + "@@ -1 +1 @@\n-old\n+new\n"));
    const lines = [...host.querySelectorAll(".diff-line")];
    expect(lines.map((row) => row.className)).toEqual(["diff-line diff-removed", "diff-line diff-added"]);
    expect(lines.map((row) => row.querySelector(".diff-code .hljs-string")?.textContent)).toEqual(["old", "new"]);
  });

  it("colours a diff highlighted lately in its first render, without waiting for the highlighter", () => {
    act(() => root.render(<DiffView file={FILE} answer={ready(HEAD + "@@ -1 +1 @@\n-kept old\n+kept new\n")} />));
    const lines = [...host.querySelectorAll(".diff-line")];
    expect(lines.map((row) => row.querySelector(".diff-code .hljs-keyword")?.textContent)).toEqual(["kept old", "kept new"]);
  });

  it.each([
    ["a binary file, with both sizes", ready("Binary files a/i.png and b/i.png differ\n", { binary: true, oldSize: 1200, newSize: 3400 }),
      "Binary file changed: 1,200 bytes before, 3,400 bytes now."],
    ["a new binary file", ready("Binary files /dev/null and b/i.png differ\n", { binary: true, oldSize: null, newSize: 5 }),
      "Binary file changed: none before, 5 bytes now."],
    ["a file past the viewer's limit", { status: "tooLarge", oldSize: 1, newSize: 3000000 } as DiffAnswer,
      "This file is larger than the viewer shows (2 MB): its diff is not shown."],
    ["a failed read", { status: "error", error: "git could not compare src/main.c." } as DiffAnswer, "git could not compare src/main.c."],
    ["a rename", ready("diff --git a/a.c b/b.c\nsimilarity index 100%\nrename from a.c\nrename to b.c\n"), "Renamed from a.c to b.c"],
    ["nothing selected", null, "Select a file to see its changes."],
  ])("says so for %s instead of lines", async (_what, answer, expected) => {
    await show(answer, answer === null ? null : FILE);
    expect(notice()).toBe(expected);
    expect(host.querySelectorAll(".diff-line")).toHaveLength(0);
  });
});
