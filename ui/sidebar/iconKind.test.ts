import { describe, expect, it } from "vitest";
import { iconKindFor } from "./iconKind";

describe("iconKindFor", () => {
  it.each([
    ["photo.PNG", "image"],
    ["diagram.svg", "image"],
    ["clip.mkv", "video"],
    ["paper.pdf", "pdf"],
    ["main.ts", "code"],
    ["Program.cs", "code"],
    ["theme.scss", "code"],
    ["app.rb", "code"],
    ["index.php", "code"],
    ["View.swift", "code"],
    ["config.yaml", "code"],
    ["README.md", "text"],
    ["server.log", "text"],
    ["Makefile", "file"],
    ["archive.tar.gz", "file"],
    [".env", "file"],
    ["trailing.", "file"],
  ])("%s → %s", (name, kind) => {
    expect(iconKindFor(name)).toBe(kind);
  });
});
