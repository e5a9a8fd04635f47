import { describe, expect, it } from "vitest";
import { CappedText } from "./cappedText";

function filled(cap: number, chunks: string[]): CappedText {
  const text = new CappedText(cap);
  for (const chunk of chunks) text.append(chunk);
  return text;
}

describe("CappedText", () => {
  it.each([
    { name: "under the cap keeps everything", cap: 10, chunks: ["abc", "def"], kept: "abcdef" },
    { name: "exactly the cap keeps everything", cap: 6, chunks: ["abc", "def"], kept: "abcdef" },
    { name: "over the cap cuts inside the oldest kept chunk", cap: 5, chunks: ["abc", "def"], kept: "bcdef" },
    { name: "drops whole chunks that fall out", cap: 4, chunks: ["aaaa", "bbbb", "cc", "dd"], kept: "ccdd" },
    { name: "one chunk longer than the cap keeps its end", cap: 3, chunks: ["x", "abcdefg"], kept: "efg" },
    { name: "empty chunks change nothing", cap: 3, chunks: ["", "ab", ""], kept: "ab" },
    { name: "nothing appended gives empty text", cap: 3, chunks: [], kept: "" },
    {
      name: "thousands of small chunks keep the newest in order",
      cap: 5000,
      chunks: Array.from({ length: 5000 }, (_, i) => `${i % 10}`),
      kept: Array.from({ length: 5000 }, (_, i) => `${i % 10}`).join(""),
    },
    {
      name: "many chunks past the cap keep the newest in order",
      cap: 25,
      chunks: Array.from({ length: 3000 }, (_, i) => `${String(i).padStart(4, "0")},`),
      kept: "2995,2996,2997,2998,2999,",
    },
  ])("$name", ({ cap, chunks, kept }) => {
    const text = filled(cap, chunks);
    expect(text.length).toBe(kept.length);
    expect(text.take()).toBe(kept);
  });

  it("is empty after take and fills again", () => {
    const text = filled(4, ["abcdef"]);
    text.take();
    expect(text.length).toBe(0);
    expect(text.take()).toBe("");
    text.append("xy");
    expect(text.take()).toBe("xy");
  });
});
