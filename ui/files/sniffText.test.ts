import { describe, expect, it } from "vitest";
import { looksLikeText, SNIFF_BYTES } from "./sniffText";

const head = (text: string, utf8 = true) => ({ text, size: text.length, offset: 0, utf8 });

describe("telling text from binary by the first bytes", () => {
  it.each([
    ["a Makefile", head("all:\n\tcc -o app main.c\n"), true],
    ["UTF-8 beyond ASCII", head("Grüße, 日本 — ok\n"), true],
    ["an empty file", head(""), true],
    ["a NUL byte", head("abc\0def"), false],
    ["bytes that were not UTF-8", head("Gr\uFFFD\uFFFDe", false), false],
    // A U+FFFD that was in the file as valid UTF-8 is text like any other character.
    ["a replacement character written in UTF-8", head("ok \uFFFD ok"), true],
  ])("%s: %s", (_name, part, text) => {
    expect(looksLikeText(part)).toBe(text);
  });

  it("reads 8 KB", () => {
    expect(SNIFF_BYTES).toBe(8192);
  });
});
