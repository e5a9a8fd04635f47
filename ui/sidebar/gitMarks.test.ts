import { describe, expect, it } from "vitest";
import type { GitEntry } from "../git/gitStatus";
import { markOf, marksFromStatus, NO_MARKS, projectRelative } from "./gitMarks";

const status = (entries: GitEntry[]) => marksFromStatus({ state: "ok", entries });

describe("marksFromStatus and markOf", () => {
  const marks = status([
    { path: "src/app/main.ts", mark: "modified" },
    { path: "src/app/new.ts", mark: "added" },
    { path: "src/lib/old.ts", mark: "deleted" },
    { path: "docs/a b.md", mark: "renamed", from: "docs/a.md" },
    { path: "scratch/", mark: "untracked" },
    { path: "top.txt", mark: "conflicted" },
    { path: "src/lib/x.ts", mark: "untracked" },
  ]);

  it.each([
    ["a changed file", "src/app/main.ts", false, "modified"],
    ["an added file", "src/app/new.ts", false, "added"],
    ["a renamed file, by its new name", "docs/a b.md", false, "renamed"],
    ["a conflicted file at the top", "top.txt", false, "conflicted"],
    ["an unchanged file", "src/app/other.ts", false, undefined],
    ["a folder takes the strongest mark below it", "src", true, "modified"],
    ["a deletion outranks an untracked file", "src/lib", true, "deleted"],
    ["an untracked folder", "scratch", true, "untracked"],
    ["a file inside an untracked folder", "scratch/deep/notes.txt", false, "untracked"],
    ["a folder inside an untracked folder", "scratch/deep", true, "untracked"],
    ["a folder with nothing changed", "tests", true, undefined],
    ["a file named like a changed folder is not that folder", "src", false, undefined],
    ["a name that merely starts like an untracked folder", "scratchpad.txt", false, undefined],
  ])("%s", (_what, path, isFolder, expected) => {
    expect(markOf(marks, path, isFolder)).toBe(expected);
  });

  it("marks nothing without a repository or before the first answer", () => {
    expect(marksFromStatus({ state: "none", reason: "This folder is not in a git work tree." })).toBe(NO_MARKS);
    expect(marksFromStatus(null)).toBe(NO_MARKS);
    expect(markOf(NO_MARKS, "any", false)).toBeUndefined();
  });
});

describe("projectRelative", () => {
  it.each([
    ["/p", "/p/src/a.ts", "src/a.ts"],
    ["/p/", "/p/a.ts", "a.ts"],
    ["/p", "/p", null],
    ["/p", "/pp/a.ts", null],
    ["/p", "/other/a.ts", null],
  ])("%s and %s", (project, path, expected) => {
    expect(projectRelative(project, path)).toBe(expected);
  });
});
