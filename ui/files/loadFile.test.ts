import { describe, expect, it, vi } from "vitest";
import { loadErrorText } from "./loadErrorText";
import { loadFile, MEDIA_READ_LIMIT, releaseFile, TEXT_READ_LIMIT } from "./loadFile";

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
    ["pdf", "application/pdf", "data:application/pdf;base64,QUJD"],
    ["pdf", undefined, "data:application/octet-stream;base64,QUJD"],
  ] as const)("reads a %s (%s) as a data URL", async (kind, mime, dataUrl) => {
    const invoke = vi.fn().mockResolvedValue("QUJD");
    expect(await loadFile(invoke, "/p/f", kind, mime)).toEqual({ status: "ready", text: "", dataUrl, error: "" });
    expect(invoke.mock.calls).toEqual([["read_file_base64", { path: "/p/f", maxBytes: MEDIA_READ_LIMIT }]]);
    expect(MEDIA_READ_LIMIT).toBe(25000000);
  });

  it.each([
    ["video", "/p/clip.webm", "video/webm"],
    ["image", "/p/shot.png", "image/png"],
  ] as const)("asks the media server for a %s's URL, of any size, without reading it", async (kind, path, mime) => {
    const media = { url: "http://127.0.0.1:4100/00ff", token: "00ff" };
    const invoke = vi.fn().mockResolvedValue(media);
    expect(await loadFile(invoke, path, kind, mime, "L3AvY2xpcC53ZWJt")).toEqual({
      status: "ready", text: "", dataUrl: "", error: "", media,
    });
    expect(invoke.mock.calls).toEqual([["open_media_url", { path, pathBase64: "L3AvY2xpcC53ZWJt" }]]);
  });

  it("shows why a video cannot be served", async () => {
    const invoke = vi.fn().mockRejectedValue("Not a regular file");
    expect(await loadFile(invoke, "/p/pipe.mp4", "video", "video/mp4")).toMatchObject({ status: "error", error: "Not a regular file" });
  });

  it("releases a video's URL, and nothing for other content", async () => {
    const invoke = vi.fn().mockRejectedValue("the page is gone");
    releaseFile(invoke, { status: "ready", text: "", dataUrl: "", error: "", media: { url: "http://127.0.0.1:1/ab", token: "ab" } });
    releaseFile(invoke, { status: "ready", text: "hello", dataUrl: "", error: "" });
    releaseFile(invoke, { status: "error", text: "", dataUrl: "", error: "gone" });
    expect(invoke.mock.calls).toEqual([["close_media_url", { token: "ab" }]]);
    await Promise.resolve(); // a failed release is swallowed, not left unhandled
  });

  it.each([
    ["no path", undefined, "text", "Missing file path."],
    ["an empty path", "", "image", "Missing file path."],
  ] as const)("fails without reading for %s", async (_name, path, kind, message) => {
    const invoke = vi.fn();
    expect(await loadFile(invoke, path, kind, undefined)).toEqual({ status: "error", text: "", dataUrl: "", error: message });
    expect(invoke).not.toHaveBeenCalled();
  });

  describe("a text file too large to show whole", () => {
    it("shows its last 2 MB from the first whole line, saying so", async () => {
      const invoke = vi.fn((cmd: string) =>
        cmd === "read_file_text"
          ? Promise.reject("File too large to preview (52000000 bytes).")
          : Promise.resolve({ text: "tail of a line\nline 2\n", size: 52000000, offset: 50000000, utf8: true }),
      );
      expect(await loadFile(invoke, "/p/agent.log", "text", "text/plain")).toEqual({
        status: "ready", text: "line 2\n", dataUrl: "", error: "", notice: "showing the last 2 MB of 52 MB",
      });
      expect(invoke.mock.calls).toEqual([
        ["read_file_text", { path: "/p/agent.log", maxBytes: TEXT_READ_LIMIT }],
        ["read_file_part", { path: "/p/agent.log", maxBytes: 2000000, from: "end" }],
      ]);
    });

    it("keeps any other failure without a second read", async () => {
      const invoke = vi.fn().mockRejectedValue("Permission denied (os error 13)");
      expect(await loadFile(invoke, "/p/secret.log", "text", "text/plain")).toMatchObject({ status: "error", error: "Permission denied (os error 13)" });
      expect(invoke).toHaveBeenCalledTimes(1);
    });
  });

  describe("a file of unknown kind", () => {
    const SNIFF = ["read_file_part", { path: "/p/Makefile", maxBytes: 8192, from: "start" }];
    const FULL = ["read_file_text", { path: "/p/Makefile", maxBytes: TEXT_READ_LIMIT }];
    const TAIL = ["read_file_part", { path: "/p/Makefile", maxBytes: 2000000, from: "end" }];
    const part = (text: string, size = text.length, offset = 0, utf8 = true) => ({ text, size, offset, utf8 });
    it.each([
      ["small text is shown from the one read", [part("all:\n\tmake app\n")], "all:\n\tmake app\n", undefined, [SNIFF]],
      ["text of exactly the sniff is shown from the one read", [part("x".repeat(8192))], "x".repeat(8192), undefined, [SNIFF]],
      ["text longer than the sniff is read whole", [part("x".repeat(8192), 9000), "x".repeat(9000)], "x".repeat(9000), undefined, [SNIFF, FULL]],
      [
        "text over the whole-read limit shows its end",
        [part("x".repeat(8192), 3000000), new Error("File too large to preview (3000000 bytes)."), part("end\n", 3000000)],
        "end\n",
        "showing the last 2 MB of 3 MB",
        [SNIFF, FULL, TAIL],
      ],
    ])("%s", async (_name, replies, text, notice, calls) => {
      const invoke = vi.fn();
      for (const reply of replies) invoke.mockImplementationOnce(() => (reply instanceof Error ? Promise.reject(reply.message) : Promise.resolve(reply)));
      const expected = { status: "ready", text, dataUrl: "", error: "", kind: "text", ...(notice ? { notice } : {}) };
      expect(await loadFile(invoke, "/p/Makefile", "unknown", undefined)).toEqual(expected);
      expect(invoke.mock.calls).toEqual(calls);
    });

    it.each([
      ["binary bytes", () => Promise.resolve(part("\u007fELF\u0002\u0001\u0001\u0000", 52000000)), "Unsupported file type for preview."],
      ["bytes that are not UTF-8", () => Promise.resolve(part("caf\uFFFD au lait", 11, 0, false)), "Unsupported file type for preview."],
      ["a missing file", () => Promise.reject("No such file or directory"), "No such file or directory"],
    ])("%s: an error after one read", async (_name, reply, message) => {
      const invoke = vi.fn(reply);
      expect(await loadFile(invoke, "/p/Makefile", "unknown", undefined)).toEqual({ status: "error", text: "", dataUrl: "", error: message });
      expect(invoke.mock.calls).toEqual([SNIFF]);
    });
  });

  it("turns a refused read into an error state with the core's text", async () => {
    const invoke = vi.fn().mockRejectedValue("Path is a directory");
    expect(await loadFile(invoke, "/p/dir.txt", "text", "text/plain")).toMatchObject({ status: "error", error: "Path is a directory" });
  });
});
