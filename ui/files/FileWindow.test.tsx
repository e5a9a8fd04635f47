// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FileRecord } from "../workspace/types";
import FileWindow, { type FileWindowProps } from "./FileWindow";

const bridge = vi.hoisted(() => {
  const handlers = new Map<string, (event: { payload: unknown }) => void>();
  const reads = vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>();
  const watches: unknown[] = [];
  return {
    // Watch requests are kept apart, so that the reads answer in the order a test gives.
    invoke: reads,
    core: async (cmd: string, args?: Record<string, unknown>) =>
      cmd === "watch_files" ? void watches.push(args) : reads(cmd, args),
    watches,
    listen: async (event: string, handler: (event: { payload: unknown }) => void) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    /** The core says the file changed on disk. */
    tell: (event: string, payload: unknown) => handlers.get(event)?.({ payload }),
  };
});
vi.mock("../bridge", () => ({ invoke: bridge.core, listen: bridge.listen }));

// The worker is Vite's; here the highlighter answers when a test says so.
const highlighter = vi.hoisted(() => ({
  requests: [] as { text: string; language: string | null; resolve: (pieces: string[]) => void; reject: (e: Error) => void }[],
}));
vi.mock("./highlighter", () => ({
  highlightedBefore: () => undefined,
  highlightInWorker: (text: string, language: string | null) =>
    new Promise<string[]>((resolve, reject) => highlighter.requests.push({ text, language, resolve, reject })),
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const TS_FILE: FileRecord = {
  id: "f1", type: "file", name: "main.ts", path: "/p/src/main.ts", fileKind: "text", fileMime: "text/plain",
  x: 40, y: 60, width: 560, height: 420, z: 7,
};

let host: HTMLElement;
let root: Root;

/** A read that the test settles itself. */
function deferred() {
  let resolve!: (value: unknown) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<unknown>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function props(overrides: Partial<FileWindowProps> = {}): FileWindowProps {
  return { win: TS_FILE, scale: 1, active: true, onMove: vi.fn(), onResize: vi.fn(), onFocus: vi.fn(), onClose: vi.fn(), ...overrides };
}

async function render(p: FileWindowProps) {
  await act(async () => root.render(<FileWindow {...p} />));
}

const flush = () => act(async () => {});
const body = () => host.querySelector(".file-body")!;
const reads = () => bridge.invoke.mock.calls.filter(([cmd]) => cmd.startsWith("read_file"));

let lastPointerDownPrevented = false;

function pointer(target: Element, type: string, clientX: number, clientY: number) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY });
  Object.defineProperty(event, "pointerId", { value: 1 });
  act(() => void target.dispatchEvent(event));
  if (type === "pointerdown") lastPointerDownPrevented = event.defaultPrevented;
}

beforeEach(() => {
  highlighter.requests.length = 0;
  bridge.invoke.mockReset().mockResolvedValue("");
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

describe("FileWindow frame", () => {
  it("is a terminal-style window with the file's name, its path as tooltip, and both handles", async () => {
    await render(props());
    const win = host.querySelector<HTMLElement>(".terminal-window")!;
    expect(win.className).toBe("terminal-window file-window active");
    expect(win.style.cssText).toContain("left: 40px; top: 60px; width: 560px; height: 420px; z-index: 7");
    const title = host.querySelector(".terminal-header .terminal-title")!;
    expect([title.textContent, title.getAttribute("title")]).toEqual(["main.ts", "/p/src/main.ts"]);
    const close = host.querySelector(".terminal-header .close-btn")!;
    expect([close.getAttribute("data-role"), close.getAttribute("title"), close.textContent]).toEqual(["close", "Close", "×"]);
    expect(document.getElementById("resize-left-f1")!.className).toBe("terminal-resize left");
    expect(document.getElementById("resize-f1")!.className).toBe("terminal-resize");
    expect(host.querySelector(".file-body")!.nextElementSibling!.id).toBe("resize-left-f1");
  });

  it("drops the active class while inactive, and focuses and closes through its callbacks", async () => {
    const p = props({ active: false });
    await render(p);
    expect(host.querySelector(".terminal-window")!.className).toBe("terminal-window file-window");
    pointer(body(), "pointerdown", 5, 5);
    expect(p.onFocus).toHaveBeenCalledWith("f1");
    act(() => (host.querySelector(".close-btn") as HTMLElement).click());
    expect(p.onClose).toHaveBeenCalledWith("f1");
  });

  it("moves by the header at the canvas zoom and resizes no smaller than 320 × 200", async () => {
    const p = props({ scale: 0.5 });
    await render(p);
    const header = host.querySelector(".terminal-header")!;
    pointer(header, "pointerdown", 100, 100);
    expect(lastPointerDownPrevented).toBe(true); // no text selection from a header drag
    pointer(header, "pointermove", 200, 110);
    expect(p.onMove).toHaveBeenLastCalledWith("f1", 240, 80);
    pointer(header, "pointerup", 200, 110);
    const handle = document.getElementById("resize-f1")!;
    pointer(handle, "pointerdown", 500, 500);
    pointer(handle, "pointermove", 0, 0);
    expect(p.onResize).toHaveBeenLastCalledWith("f1", 320, 200);
  });

  it("has no rename on the title", async () => {
    const prompt = vi.spyOn(window, "prompt").mockReturnValue("renamed");
    await render(props());
    act(() => void host.querySelector(".terminal-title")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
    expect(prompt).not.toHaveBeenCalled();
    prompt.mockRestore();
  });
});

describe("FileWindow loading", () => {
  it("shows Loading… until the read finishes, then the highlighted text", async () => {
    const read = deferred();
    bridge.invoke.mockReturnValue(read.promise);
    await render(props());
    expect(host.querySelector(".file-status")!.textContent).toBe("Loading…");
    expect(reads()).toEqual([["read_file_text", { path: "/p/src/main.ts", maxBytes: 2000000 }]]);

    await act(async () => read.resolve("const a = 1;"));
    // The uncoloured text is shown in the code block while the highlighter works.
    expect(host.querySelector("pre.file-code > code")!.textContent).toBe("const a = 1;");
    expect(highlighter.requests.map((r) => [r.text, r.language])).toEqual([["const a = 1;", "typescript"]]);
    await act(async () => highlighter.requests[0].resolve(['<span class="hljs-keyword">const</span> a = 1;']));
    expect(host.querySelector("pre.file-code > code .hljs-keyword")!.textContent).toBe("const");
  });

  it.each([
    ["a refused read", () => Promise.reject("File too large to preview (3000000 bytes)."), "File too large to preview (3000000 bytes)."],
    ["a failure without text", () => Promise.reject(undefined), "Failed to load file."],
    ["a record failure", () => Promise.reject({ message: "No such file or directory (os error 2)" }), "No such file or directory (os error 2)"],
  ])("shows %s as an error and stays movable", async (_name, reply, message) => {
    bridge.invoke.mockImplementation(reply);
    const p = props();
    await render(p);
    await flush();
    const status = host.querySelector(".file-status")!;
    expect([status.className, status.textContent]).toEqual(["file-status error", message]);
    const header = host.querySelector(".terminal-header")!;
    pointer(header, "pointerdown", 10, 10);
    pointer(header, "pointermove", 30, 10);
    expect(p.onMove).toHaveBeenLastCalledWith("f1", 60, 60);
  });

  it("shows the end of a text file too large to show whole, saying so", async () => {
    bridge.invoke.mockImplementation((cmd: string) =>
      cmd === "read_file_text"
        ? Promise.reject("File too large to preview (52000000 bytes).")
        : Promise.resolve({ text: "half a line\nlast line\n", size: 52000000, offset: 50000000, utf8: true }),
    );
    await render(props({ win: { ...TS_FILE, name: "agent.log", path: "/p/agent.log" } }));
    await flush();
    expect(host.querySelector(".file-notice")!.textContent).toBe("showing the last 2 MB of 52 MB");
    expect(host.querySelector(".file-code, .file-text")!.textContent).toBe("last line\n");
  });

  it("shows no path without reading", async () => {
    await render(props({ win: { ...TS_FILE, path: "" } }));
    await flush();
    expect(host.querySelector(".file-status.error")!.textContent).toBe("Missing file path.");
    expect(reads()).toEqual([]);
  });

  const UNKNOWN = { fileKind: "unknown" as const, fileMime: undefined };

  it.each([
    ["Makefile", "/p/Makefile", "all:\n\tcc main.c\n", "makefile"],
    ["Dockerfile", "/p/Dockerfile", "FROM debian\nRUN true\n", "dockerfile"],
    ["LICENSE", "/p/LICENSE", "MIT License\n", "plaintext"],
  ])("shows a %s of unknown kind that is text as highlighted text", async (name, path, text, language) => {
    bridge.invoke.mockResolvedValue({ text, size: text.length, offset: 0, utf8: true });
    await render(props({ win: { ...TS_FILE, ...UNKNOWN, name, path } }));
    await flush();
    expect(reads()).toEqual([["read_file_part", { path, maxBytes: 8192, from: "start" }]]);
    expect(host.querySelector(".file-status")).toBeNull();
    expect(host.querySelector(".file-code")!.textContent).toBe(text);
    expect(highlighter.requests.map((r) => [r.text, r.language])).toEqual([[text, language]]);
  });

  it("keeps the message for a binary file of unknown kind", async () => {
    bridge.invoke.mockResolvedValue({ text: "\u007fELF\u0002\u0001\u0000\uFFFD", size: 8, offset: 0, utf8: false });
    await render(props({ win: { ...TS_FILE, ...UNKNOWN, name: "app", path: "/p/app" } }));
    await flush();
    expect(host.querySelector(".file-status.error")!.textContent).toBe("Unsupported file type for preview.");
    expect(highlighter.requests).toEqual([]);
  });

  it("shows a ready pdf from a data URL", async () => {
    bridge.invoke.mockResolvedValue("iVBO");
    await render(props({ win: { ...TS_FILE, name: "doc.pdf", path: "/p/doc", fileKind: "pdf", fileMime: "application/pdf" } }));
    await flush();
    expect(reads()).toEqual([["read_file_base64", { path: "/p/doc", maxBytes: 25000000 }]]);
    const frame = host.querySelector("iframe.file-media")!;
    expect([frame.getAttribute("src"), frame.getAttribute("title")]).toEqual(["data:application/pdf;base64,iVBO", "doc.pdf"]);
  });

  it("shows an image from the media server, whose URL it gives back when the window goes", async () => {
    bridge.invoke.mockImplementation(async (cmd) => (cmd === "open_media_url" ? { url: "http://127.0.0.1:4100/i1", token: "i1" } : null));
    await render(props({ win: { ...TS_FILE, name: "shot.png", path: "/p/shot.png", fileKind: "image", fileMime: "image/png" } }));
    await flush();
    const image = host.querySelector("img.file-media")!;
    expect([image.getAttribute("src"), image.getAttribute("alt")]).toEqual(["http://127.0.0.1:4100/i1", "shot.png"]);
    act(() => root.unmount());
    expect(bridge.invoke.mock.calls.filter(([cmd]) => cmd.endsWith("_media_url"))).toEqual([
      ["open_media_url", { path: "/p/shot.png" }],
      ["close_media_url", { token: "i1" }],
    ]);
    root = createRoot(host);
  });

  describe("a video", () => {
    const CLIP: FileRecord = { ...TS_FILE, name: "clip.mp4", path: "/p/clip.mp4", fileKind: "video", fileMime: "video/mp4" };
    const served = (token: string) => ({ url: `http://127.0.0.1:4100/${token}`, token });
    const mediaCalls = () => bridge.invoke.mock.calls.filter(([cmd]) => cmd.endsWith("_media_url"));

    it("plays from the media server, whose URL it gives back when the window goes", async () => {
      bridge.invoke.mockImplementation(async (cmd) => (cmd === "open_media_url" ? served("t1") : null));
      const load = vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => {});
      await render(props({ win: CLIP }));
      await flush();
      const video = host.querySelector("video.file-media")!;
      expect([video.getAttribute("src"), video.hasAttribute("controls")]).toEqual(["http://127.0.0.1:4100/t1", false]);
      act(() => void video.dispatchEvent(new Event("loadeddata")));
      expect(video.hasAttribute("controls")).toBe(true);
      expect(reads()).toEqual([]);
      expect(load).not.toHaveBeenCalled();
      act(() => root.unmount());
      expect(mediaCalls()).toEqual([["open_media_url", { path: "/p/clip.mp4" }], ["close_media_url", { token: "t1" }]]);
      // The removed element's player is told to stop reading, not left loading until collected.
      expect([video.hasAttribute("src"), load.mock.contexts]).toEqual([false, [video]]);
      load.mockRestore();
      root = createRoot(host);
    });

    it("gives back a URL that arrives after the window went, and a new window asks anew", async () => {
      const opened = deferred();
      bridge.invoke.mockImplementation((cmd) => (cmd === "open_media_url" ? opened.promise : Promise.resolve(null)));
      await render(props({ win: CLIP }));
      act(() => root.unmount());
      opened.resolve(served("late"));
      await flush();
      expect(mediaCalls()).toEqual([["open_media_url", { path: "/p/clip.mp4" }], ["close_media_url", { token: "late" }]]);

      root = createRoot(host);
      bridge.invoke.mockImplementation(async (cmd) => (cmd === "open_media_url" ? served("t2") : null));
      await render(props({ win: CLIP }));
      await flush();
      expect(host.querySelector("video.file-media")!.getAttribute("src")).toBe("http://127.0.0.1:4100/t2");
    });

    it("takes its controls again only with the first frame of a new URL, after the file changed", async () => {
      let token = 0;
      bridge.invoke.mockImplementation(async (cmd) => (cmd === "open_media_url" ? served(`v${++token}`) : null));
      await render(props({ win: CLIP }));
      await flush();
      act(() => void host.querySelector("video.file-media")!.dispatchEvent(new Event("loadeddata")));
      expect(host.querySelector("video.file-media")!.hasAttribute("controls")).toBe(true);

      await act(async () => bridge.tell("file:changed", { path: "/p/clip.mp4" }));
      await flush();
      const video = host.querySelector("video.file-media")!;
      expect([video.getAttribute("src"), video.hasAttribute("controls")]).toEqual(["http://127.0.0.1:4100/v2", false]);
      act(() => void video.dispatchEvent(new Event("loadeddata")));
      expect(video.hasAttribute("controls")).toBe(true);
    });

    it("shows the error text when the file stops playing, and stays a window", async () => {
      bridge.invoke.mockImplementation(async (cmd) => (cmd === "open_media_url" ? served("t3") : null));
      await render(props({ win: CLIP }));
      await flush();
      act(() => void host.querySelector("video.file-media")!.dispatchEvent(new Event("error")));
      expect(host.querySelector("video")).toBeNull();
      expect(host.querySelector(".file-status.error")!.textContent).toBe(
        "The video stopped: its file was deleted, changed or cannot be played.",
      );
      expect(host.querySelector(".file-window")).not.toBeNull();
    });

    it("says the video stopped when its file is deleted while it plays, whoever notices first", async () => {
      bridge.invoke.mockImplementation(async (cmd) => (cmd === "open_media_url" ? served("t4") : null));
      await render(props({ win: CLIP }));
      await flush();
      bridge.invoke.mockImplementation(async (cmd) => {
        if (cmd === "open_media_url") throw "No such file or directory (os error 2)";
        return null;
      });
      await act(async () => bridge.tell("file:changed", { path: "/p/clip.mp4" }));
      await flush();
      expect(host.querySelector("video")).toBeNull();
      expect(host.querySelector(".file-status.error")!.textContent).toBe(
        "The video stopped: its file was deleted, changed or cannot be played.",
      );
    });

    it("shows why the file cannot be served", async () => {
      bridge.invoke.mockRejectedValue("Path is a directory");
      await render(props({ win: CLIP }));
      await flush();
      expect(host.querySelector(".file-status.error")!.textContent).toBe("Path is a directory");
    });
  });

  it.each([
    ["an empty text", "", "/p/empty.txt"],
    ["a text over 200000 characters", "<b>x</b>".repeat(25001), "/p/big.log"],
  ])("shows %s as plain text without asking the highlighter", async (_name, text, path) => {
    bridge.invoke.mockResolvedValue(text);
    await render(props({ win: { ...TS_FILE, path } }));
    await flush();
    const block = host.querySelector("pre.file-text")!;
    for (let tries = 0; tries < 100 && block.textContent!.length < text.length; tries++) {
      await act(() => new Promise((resolve) => setTimeout(resolve, 10))); // the later pieces
    }
    expect(block.textContent).toBe(text);
    // Only the text's pieces, each holding nothing but text.
    const elements = Array.from(block.querySelectorAll("*"));
    expect(elements.every((e) => e.className === "file-chunk" && e.children.length === 0)).toBe(true);
    expect(host.querySelector(".file-code")).toBeNull();
    expect(highlighter.requests).toEqual([]);
  });

  it("adds a long highlighted text in pieces over several tasks, all in one code element", async () => {
    bridge.invoke.mockResolvedValue("x");
    await render(props());
    await flush();
    const pieces = Array.from({ length: 12 }, (_, i) => `<span class="hljs-number">${i}</span>${"y".repeat(16000)}\n`);
    await act(async () => highlighter.requests[0].resolve(pieces));
    const shownAtOnce = host.querySelectorAll(".file-code code > .file-chunk").length;
    expect(shownAtOnce).toBeGreaterThan(0);
    expect(shownAtOnce).toBeLessThan(12);
    for (let tries = 0; tries < 100 && host.querySelectorAll(".file-chunk").length < 12; tries++) {
      await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
    }
    expect(host.querySelectorAll("pre.file-code").length).toBe(1);
    expect(Array.from(host.querySelectorAll(".file-code code .hljs-number")).map((e) => e.textContent).join(",")).toBe("0,1,2,3,4,5,6,7,8,9,10,11");
  });

  it("shows markup in the text literally while the highlighter works", async () => {
    const text = '<img src=x onerror="window.hit=1">';
    bridge.invoke.mockResolvedValue(text);
    await render(props({ win: { ...TS_FILE, path: "/p/a.txt" } }));
    await flush();
    expect(host.querySelector(".file-code img")).toBeNull();
    expect(host.querySelector(".file-code code")!.textContent).toBe(text);
  });

  it("re-renders a moved or resized window without reading again", async () => {
    bridge.invoke.mockResolvedValue("x");
    await render(props());
    await flush();
    await render(props({ win: { ...TS_FILE, x: 300, width: 700, height: 500 } }));
    await flush();
    expect(reads().length).toBe(1);
    expect(highlighter.requests.length).toBe(1);
  });
});

describe("FileWindow stale loads apply nothing", () => {
  const OTHER: FileRecord = { ...TS_FILE, path: "/p/other.py", name: "other.py" };

  it.each([
    ["the first read succeeds late", (d: ReturnType<typeof deferred>) => d.resolve("OLD TEXT")],
    ["the first read fails late", (d: ReturnType<typeof deferred>) => d.reject("No such file or directory (os error 2)")],
  ])("after the path changed: %s", async (_name, settleFirst) => {
    const first = deferred();
    const second = deferred();
    bridge.invoke.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    await render(props());
    await render(props({ win: OTHER }));
    expect(host.querySelector(".file-status")!.textContent).toBe("Loading…");
    await act(async () => second.resolve("print(1)"));
    await act(async () => settleFirst(first));
    expect(host.querySelector(".file-code code")!.textContent).toBe("print(1)");
    expect(host.querySelector(".file-status")).toBeNull();
  });

  it("after the kind or MIME type changed, a new read runs and only it applies", async () => {
    const first = deferred();
    bridge.invoke.mockReturnValueOnce(first.promise).mockResolvedValueOnce("TUlNRQ==");
    await render(props());
    await render(props({ win: { ...TS_FILE, fileKind: "pdf", fileMime: "application/pdf" } }));
    await flush();
    await act(async () => first.resolve("late text"));
    expect(host.querySelector("iframe")!.getAttribute("src")).toBe("data:application/pdf;base64,TUlNRQ==");
    await render(props({ win: { ...TS_FILE, fileKind: "pdf", fileMime: "application/x-pdf" } }));
    await flush();
    expect(host.querySelector("iframe")!.getAttribute("src")).toBe("data:application/x-pdf;base64,");
    expect(reads().length).toBe(3);
  });

  it("a highlight for text the window no longer shows", async () => {
    bridge.invoke.mockResolvedValueOnce("first text").mockResolvedValueOnce("second text");
    await render(props());
    await flush();
    await render(props({ win: OTHER }));
    await flush();
    await act(async () => highlighter.requests[0].resolve(['<span class="hljs-string">first</span>']));
    expect(host.querySelector(".file-code code")!.textContent).toBe("second text");
    expect(host.querySelector(".file-code .hljs-string")).toBeNull();
    await act(async () => highlighter.requests[1].resolve(['<span class="hljs-title">second</span>']));
    expect(host.querySelector(".file-code code .hljs-title")!.textContent).toBe("second");
  });
});

describe("FileWindow following its file", () => {
  const watched = () => bridge.watches.at(-1);
  const changed = () => act(async () => bridge.tell("file:changed", { path: TS_FILE.path }));
  const shownText = () => host.querySelector(".file-body pre")?.textContent ?? "";

  it("asks the core to watch its file while open, and lets go when closed", async () => {
    await render(props());
    expect(watched()).toEqual({ paths: ["/p/src/main.ts"], pathsBase64: [] });
    act(() => root.unmount());
    expect(watched()).toEqual({ paths: [], pathsBase64: [] });
    root = createRoot(host);
  });

  it("reloads on a change, keeping the old text shown until the new text is read", async () => {
    const plain = { ...TS_FILE, name: "notes.txt", path: TS_FILE.path };
    bridge.invoke.mockImplementation(async (cmd) => (cmd === "read_file_text" ? "first" : ""));
    await render(props({ win: plain }));
    await flush();
    expect(shownText()).toContain("first");

    const reread = deferred();
    bridge.invoke.mockImplementation(async (cmd) => (cmd === "read_file_text" ? reread.promise : ""));
    await changed();
    expect(host.querySelector(".file-status")).toBeNull(); // no "loading" flash: the view and its scroll stay
    expect(shownText()).toContain("first");
    await act(async () => reread.resolve("second"));
    expect(shownText()).toContain("second");
  });

  it("shows the core's message while the file is gone, and the content once it is back", async () => {
    bridge.invoke.mockImplementation(async (cmd) => (cmd === "read_file_text" ? "here" : ""));
    await render(props());
    await flush();
    bridge.invoke.mockImplementation(async (cmd) =>
      cmd === "read_file_text" ? Promise.reject("No such file or directory: /p/src/main.ts") : "",
    );
    await changed();
    expect(host.querySelector(".file-status.error")?.textContent).toBe("No such file or directory: /p/src/main.ts");
    bridge.invoke.mockImplementation(async (cmd) => (cmd === "read_file_text" ? "back" : ""));
    await changed();
    expect(host.querySelector(".file-status.error")).toBeNull();
    expect(shownText()).toContain("back");
  });

  it("ignores changes to other files", async () => {
    await render(props());
    await flush();
    const before = reads().length;
    await act(async () => bridge.tell("file:changed", { path: "/p/src/other.ts" }));
    expect(reads().length).toBe(before);
  });
});
