import { describe, expect, it } from "vitest";
import { baseName } from "./baseName";
import { classifyFile } from "./classifyFile";

describe("classifyFile", () => {
  it.each([
    ["/p/report.PDF", "pdf", "application/pdf"],
    ["/p/a.png", "image", "image/png"],
    ["/p/a.JPG", "image", "image/jpeg"],
    ["/p/a.jpeg", "image", "image/jpeg"],
    ["/p/a.gif", "image", "image/gif"],
    ["/p/a.webp", "image", "image/webp"],
    ["/p/a.bmp", "image", "image/bmp"],
    ["/p/a.svg", "image", "image/svg+xml"],
    ["/p/a.mp4", "video", "video/mp4"],
    ["/p/a.mov", "video", "video/quicktime"],
    ["/p/a.webm", "video", "video/webm"],
    ["/p/a.mkv", "video", "video/x-matroska"],
    ["/p/a.avi", "video", "video/x-msvideo"],
    ["/p/notes.md", "text", "text/plain"],
    ["/p/main.rs", "text", "text/plain"],
    ["/p/.env", "text", "text/plain"],
    ["/p/run.log", "text", "text/plain"],
    ["/p/app.cs", "unknown", undefined],
    ["/p/style.scss", "unknown", undefined],
    ["/p/Makefile", "unknown", undefined],
    ["/p/archive.tar.gz", "unknown", undefined],
    // The last dot of the whole path counts, even inside a folder name.
    ["/p/v1.txt/README", "unknown", undefined],
  ])("%s is %s", (path, kind, mime) => {
    expect(classifyFile(path)).toEqual(mime === undefined ? { kind } : { kind, mime });
  });
});

describe("baseName", () => {
  it.each([
    ["/home/ana/proj/main.ts", "main.ts"],
    ["C:\\work\\proj\\notes.md", "notes.md"],
    ["/mixed\\sep/file.txt", "file.txt"],
    ["plain.txt", "plain.txt"],
    ["/home/ana/proj/", "/home/ana/proj/"],
    ["", ""],
  ])("%s → %s", (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});
