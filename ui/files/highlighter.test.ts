import { afterEach, describe, expect, it, vi } from "vitest";

// A worker that answers each request at once with the text cut into lines, counting requests.
const posted: { text: string; perLine?: boolean }[] = [];
class FakeWorker {
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: unknown = null;
  postMessage(request: { id: number; text: string; perLine?: boolean }) {
    posted.push(request);
    queueMicrotask(() => this.onmessage?.({ data: { id: request.id, result: request.text.split("\n") } }));
  }
  terminate() {}
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
  posted.length = 0;
});

async function freshHighlighter() {
  vi.stubGlobal("Worker", FakeWorker);
  return import("./highlighter");
}

describe("highlightInWorker", () => {
  it("answers the same request again from what it kept, without the worker", async () => {
    const { highlightInWorker } = await freshHighlighter();
    expect(await highlightInWorker("a\nb", "typescript", true)).toEqual(["a", "b"]);
    expect(await highlightInWorker("a\nb", "typescript", true)).toEqual(["a", "b"]);
    expect(posted).toHaveLength(1);
  });

  it("asks the worker again for another text, language or cut", async () => {
    const { highlightInWorker } = await freshHighlighter();
    await highlightInWorker("a\nb", "typescript", true);
    await highlightInWorker("a\nc", "typescript", true);
    await highlightInWorker("a\nb", "javascript", true);
    await highlightInWorker("a\nb", "typescript", false);
    await highlightInWorker("a\nb", null, true);
    expect(posted).toHaveLength(5);
  });

  it("tells at once what it kept for a request, and nothing for one it was not asked", async () => {
    const { highlightInWorker, highlightedBefore } = await freshHighlighter();
    expect(highlightedBefore("a\nb", "typescript", true)).toBeUndefined();
    await highlightInWorker("a\nb", "typescript", true);
    expect(highlightedBefore("a\nb", "typescript", true)).toEqual(["a", "b"]);
    expect(highlightedBefore("a\nb", "typescript", false)).toBeUndefined();
    expect(posted).toHaveLength(1);
  });

  it("keeps only the last few texts", async () => {
    const { highlightInWorker } = await freshHighlighter();
    const texts = Array.from({ length: 20 }, (_, i) => `text ${i}`);
    for (const text of texts) await highlightInWorker(text, null);
    await highlightInWorker(texts[0], null);
    await highlightInWorker(texts[19], null);
    expect(posted.map((request) => request.text)).toEqual([...texts, texts[0]]);
  });
});
