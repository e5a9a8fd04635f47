import { describe, expect, it, vi } from "vitest";
import { loadErrorText } from "./loadErrorText";
import { loadFile, MEDIA_READ_LIMIT, TEXT_READ_LIMIT } from "./loadFile";

describe("loadErrorText", () => {
  it.each([
    ["the failure's own text", "File too large to preview (3000000 bytes).", "File too large to preview (3000000 bytes)."],
    ["a record's message", { message: "No such file or directory (os error 2)" }, "No such file or directory (os error 2)"],
    ["an Error's message", new Error("boom"), "boom"],
    ["an empty string", "", "Failed to load file."],
    ["a record without message", { code: 5 }, "Failed to load file."],
    ["a record with an empty message", { message: "" }, "Failed to load file."],
    ["a non-text message", { message: 42 }, "Failed to load file."],
    ["null", null, "Failed to load file."],
    ["undefined", undefined, "Failed to load file."],
  ])("%s", (_name, failure, expected) => {
    expect(loadErrorText(failure)).toBe(expected);
  });
});

describe("loadFile", () => {
  it("reads a text file with the text limit", async () => {
    const invoke = vi.fn().mockResolvedValue("hello");
    expect(await loadFile(invoke, "/p/a.ts", "text", "text/plain")).toEqual({ status: "ready", text: "hello", dataUrl: "", error: "" });
    expect(invoke.mock.calls).toEqual([["read_file_text", { path: "/p/a.ts", maxBytes: TEXT_READ_LIMIT }]]);
    expect(TEXT_READ_LIMIT).toBe(2000000);
  });

  it.each([
    ["image", "image/png", "data:image/png;base64,QUJD"],
    ["pdf", "application/pdf", "data:application/pdf;base64,QUJD"],
    ["video", "video/webm", "data:video/webm;base64,QUJD"],
    ["image", undefined, "data:application/octet-stream;base64,QUJD"],
  ] as const)("reads a %s (%s) as a data URL", async (kind, mime, dataUrl) => {
    const invoke = vi.fn().mockResolvedValue("QUJD");
    expect(await loadFile(invoke, "/p/f", kind, mime)).toEqual({ status: "ready", text: "", dataUrl, error: "" });
    expect(invoke.mock.calls).toEqual([["read_file_base64", { path: "/p/f", maxBytes: MEDIA_READ_LIMIT }]]);
    expect(MEDIA_READ_LIMIT).toBe(25000000);
  });

  it.each([
    ["no path", undefined, "text", "Missing file path."],
    ["an empty path", "", "image", "Missing file path."],
  ] as const)("fails without reading for %s", async (_name, path, kind, message) => {
    const invoke = vi.fn();
    expect(await loadFile(invoke, path, kind, undefined)).toEqual({ status: "error", text: "", dataUrl: "", error: message });
    expect(invoke).not.toHaveBeenCalled();
  });

  describe("a file of unknown kind", () => {
    const SNIFF = { path: "/p/Makefile", maxBytes: 8192 };
    const FULL = { path: "/p/Makefile", maxBytes: TEXT_READ_LIMIT };
    it.each([
      ["small text is shown from the one read", ["all:\n\tmake app\n"], "all:\n\tmake app\n", [SNIFF]],
      ["text longer than the sniff is read whole", ["x".repeat(8192), "x".repeat(9000)], "x".repeat(9000), [SNIFF, FULL]],
    ])("%s", async (_name, replies, text, calls) => {
      const invoke = vi.fn();
      for (const reply of replies) invoke.mockResolvedValueOnce(reply);
      expect(await loadFile(invoke, "/p/Makefile", "unknown", undefined)).toEqual({
        status: "ready", text, dataUrl: "", error: "", kind: "text",
      });
      expect(invoke.mock.calls.map(([cmd, args]) => [cmd, args])).toEqual(calls.map((args) => ["read_file_text", args]));
    });

    it.each([
      ["binary bytes", () => Promise.resolve("\u007fELF\u0002\u0001\u0001\u0000"), "Unsupported file type for preview."],
      ["bytes that are not UTF-8", () => Promise.resolve("caf\uFFFD au lait"), "Unsupported file type for preview."],
      ["a file too large to sniff", () => Promise.reject("File too large to preview (52000000 bytes)."), "Unsupported file type for preview."],
      ["a missing file", () => Promise.reject("No such file or directory"), "No such file or directory"],
    ])("%s: an error after one read", async (_name, reply, message) => {
      const invoke = vi.fn(reply);
      expect(await loadFile(invoke, "/p/Makefile", "unknown", undefined)).toEqual({ status: "error", text: "", dataUrl: "", error: message });
      expect(invoke.mock.calls).toEqual([["read_file_text", SNIFF]]);
    });
  });

  it("turns a refused read into an error state with the core's text", async () => {
    const invoke = vi.fn().mockRejectedValue("Path is a directory");
    expect(await loadFile(invoke, "/p/dir.txt", "text", "text/plain")).toMatchObject({ status: "error", error: "Path is a directory" });
  });
});
