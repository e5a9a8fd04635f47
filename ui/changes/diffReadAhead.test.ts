import { describe, expect, it } from "vitest";
import type { ChangedFile } from "../git/gitStatus";
import { changedFile as file } from "./changedFileFixture";
import { fileVersion, filesToReadAhead, READ_AHEAD_MOST_LINES } from "./diffReadAhead";


const paths = (files: ChangedFile[]) => files.map((f) => f.path);

describe("filesToReadAhead", () => {
  const a = file("a.ts");
  const b = file("b.ts");
  const c = file("c.ts");
  it.each([
    { name: "nothing read yet: all, in list order", files: [a, b, c], read: [], limit: 8, want: ["a.ts", "b.ts", "c.ts"] },
    { name: "the first files of the list only", files: [a, b, c], read: [], limit: 2, want: ["a.ts", "b.ts"] },
    { name: "read for this version: left out", files: [a, b], read: [[a, fileVersion(a)]], limit: 8, want: ["b.ts"] },
    {
      name: "read for another version: read again",
      files: [file("a.ts", { added: 5 })],
      read: [[a, fileVersion(a)]],
      limit: 8,
      want: ["a.ts"],
    },
    {
      name: "a read file still takes its place in the limit",
      files: [a, b, c],
      read: [[a, fileVersion(a)]],
      limit: 2,
      want: ["b.ts"],
    },
    {
      name: "binary, uncounted and very long diffs are read only when selected",
      files: [
        file("bin", { binary: true, added: null, removed: null }),
        file("big", { added: null, removed: null }),
        file("long", { added: READ_AHEAD_MOST_LINES, removed: 1 }),
        file("edge", { added: READ_AHEAD_MOST_LINES, removed: 0 }),
      ],
      read: [],
      limit: 2,
      want: ["edge"],
    },
    { name: "an empty list", files: [], read: [], limit: 8, want: [] },
  ] as { name: string; files: ChangedFile[]; read: [ChangedFile, string][]; limit: number; want: string[] }[])(
    "$name",
    ({ files, read, limit, want }) => {
      expect(paths(filesToReadAhead(files, new Map(read.map(([f, v]) => [f.path, v])), limit))).toEqual(want);
    },
  );
});

describe("fileVersion", () => {
  it("tells apart what the list can tell apart", () => {
    const base = file("a.ts");
    const versions = [
      base,
      file("a.ts", { added: 2 }),
      file("a.ts", { removed: 2 }),
      file("a.ts", { mark: "untracked" }),
      file("a.ts", { mark: "renamed", from: "old.ts" }),
      file("a.ts", { binary: true }),
    ].map(fileVersion);
    expect(new Set(versions).size).toBe(versions.length);
    expect(fileVersion(file("a.ts"))).toBe(fileVersion(base));
  });
});
