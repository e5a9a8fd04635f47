import { describe, expect, it } from "vitest";
import { isWholeFile, looksLikeText, SNIFF_BYTES } from "./sniffText";

/** What the core's lossy UTF-8 read gives for these bytes. */
const asRead = (bytes: number[]) => new TextDecoder("utf-8").decode(new Uint8Array(bytes));
const ascii = (text: string) => [...text].map((c) => c.charCodeAt(0));

describe("telling text from binary by the first bytes", () => {
  it.each([
    ["a Makefile", ascii("all:\n\tcc -o app main.c\n"), true],
    ["UTF-8 beyond ASCII", [...new TextEncoder().encode("Grüße, 日本 — ok\n")], true],
    ["an empty file", [], true],
    ["a NUL byte", ascii("abc\0def"), false],
    ["a PNG header", [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], false],
    ["Latin-1 bytes", [0x47, 0x72, 0xfc, 0xdf, 0x65], false],
    ["an ELF header", [0x7f, 0x45, 0x4c, 0x46, 0x02, 0x01, 0x01, 0x00], false],
    ["a lone continuation byte", [0x41, 0x80, 0x41], false],
  ])("%s: %s", (_name, bytes, text) => {
    expect(looksLikeText(asRead(bytes))).toBe(text);
  });

  it.each([
    ["a character split by the cut", [...ascii("x".repeat(SNIFF_BYTES - 1)), 0xe6], true],
    ["a bad byte before the cut", [0xff, ...ascii("x".repeat(SNIFF_BYTES - 1))], false],
    ["a bad last byte of a short file", [...ascii("xyz"), 0xe6], false],
  ])("at the end of the read: %s", (_name, bytes, text) => {
    expect(looksLikeText(asRead(bytes))).toBe(text);
  });

  it.each([
    ["shorter than the sniff", "x".repeat(SNIFF_BYTES - 1), true],
    ["exactly the sniff", "x".repeat(SNIFF_BYTES), false],
    ["short in characters, long in bytes", "日".repeat(3000), false],
  ])("%s is the whole file: %s", (_name, head, whole) => {
    expect(isWholeFile(head)).toBe(whole);
  });

  it("reads 8 KB", () => {
    expect(SNIFF_BYTES).toBe(8192);
  });
});
