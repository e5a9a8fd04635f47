import hljs from "highlight.js";
import { describe, expect, it } from "vitest";
import { HIGHLIGHT_LIMIT, shouldHighlight, type LoadStatus } from "./highlightDecision";
import { highlightMarkup } from "./highlightText";
import { extensionOf, languageForPath } from "./languageMap";
import type { FileKind } from "../workspace/types";

describe("languageForPath", () => {
  it.each([
    ["/p/a.ts", "typescript"],
    ["/p/a.tsx", "typescript"],
    ["/p/a.jsx", "javascript"],
    ["/p/a.py", "python"],
    ["/p/a.rs", "rust"],
    ["/p/a.h", "cpp"],
    ["/p/a.cpp", "cpp"],
    ["/p/a.c", "c"],
    ["/p/index.html", "xml"],
    ["/p/a.yml", "yaml"],
    ["/p/README.markdown", "markdown"],
    ["/p/run.zsh", "bash"],
    ["/p/app.log", "plaintext"],
    ["/p/A.TS", "typescript"],
    ["/p/Notes.TXT", "plaintext"],
    ["/p/.env", null],
    ["/p/a.cs", null],
    ["/p/trailing.", null],
    ["/p/Makefile", "makefile"],
    ["/p/dir.ts/Makefile", "makefile"],
    ["/p/rules.mk", "makefile"],
    ["/p/Dockerfile", "dockerfile"],
    ["/p/Containerfile", "dockerfile"],
    ["/p/fix.diff", "diff"],
    ["/p/fix.patch", "diff"],
    ["/p/schema.sql", "sql"],
    ["/p/data.csv", "plaintext"],
    ["/p/.gitignore", "plaintext"],
    ["/p/Gemfile.lock", "plaintext"],
    ["/p/Cargo.lock", "toml"],
    ["/p/nginx.conf", "ini"],
    ["/p/build.cjs", "javascript"],
    ["/p/vite.config.mjs", "javascript"],
    ["/p/LICENSE", "plaintext"],
    ["/p/dir.sql/notes", null],
  ])("%s → %s", (path, language) => {
    expect(languageForPath(path)).toBe(language);
  });

  it("names only languages the highlighter has", () => {
    const paths = ["Makefile", "Dockerfile", "a.diff", "a.sql", "a.csv", ".gitignore", "a.lock", "Cargo.lock", "a.conf", "a.mjs", "LICENSE"];
    for (const path of paths) expect(hljs.getLanguage(languageForPath(`/p/${path}`)!), path).toBeDefined();
  });

  it("takes the text after the last dot, lower-cased, and none without a dot", () => {
    expect([extensionOf("/a/b.tar.GZ"), extensionOf("/a/Makefile"), extensionOf(".env")]).toEqual(["gz", null, "env"]);
  });
});

describe("shouldHighlight", () => {
  const text = "const a = 1;";
  it.each<[string, LoadStatus, FileKind, string, boolean]>([
    ["a ready text", "ready", "text", text, true],
    ["while loading", "loading", "text", text, false],
    ["after an error", "error", "text", text, false],
    ["an image", "ready", "image", text, false],
    ["an unknown kind", "ready", "unknown", text, false],
    ["an empty text", "ready", "text", "", false],
    ["a text of exactly the limit", "ready", "text", "x".repeat(HIGHLIGHT_LIMIT), true],
    ["a text one over the limit", "ready", "text", "x".repeat(HIGHLIGHT_LIMIT + 1), false],
  ])("%s → %s", (_name, status, kind, body, expected) => {
    expect(shouldHighlight(status, kind, body)).toBe(expected);
  });

  it("the limit is 200000 characters", () => {
    expect(HIGHLIGHT_LIMIT).toBe(200000);
  });
});

describe("highlightMarkup", () => {
  it("uses the mapped language when the highlighter has it", () => {
    const markup = highlightMarkup(hljs, "const a: number = 1;", "typescript");
    expect(markup).toContain('<span class="hljs-keyword">const</span>');
  });

  it("falls back to detection for an unknown language name and for none", () => {
    const source = "#include <stdio.h>\nint main(void) { return 0; }\n";
    expect(highlightMarkup(hljs, source, "no-such-language")).toBe(hljs.highlightAuto(source).value);
    expect(highlightMarkup(hljs, "KEY=value\n# comment\n", null)).toBe(hljs.highlightAuto("KEY=value\n# comment\n").value);
  }, 60000); // detection tries every language: slow on a loaded machine

  it.each([
    ["plaintext", "plaintext"],
    ["typescript", "typescript"],
    ["detection", null],
  ])("escapes markup in the text (%s)", (_name, language) => {
    const markup = highlightMarkup(hljs, '<img src=x onerror="alert(1)"> & more', language);
    expect(markup).not.toContain("<img");
    expect(markup).toContain("&lt;");
  }, 60000);
});
