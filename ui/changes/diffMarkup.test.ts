import { describe, expect, it } from "vitest";
import { diffSides, markupLines } from "./diffMarkup";
import { parseDiff } from "./parseDiff";

describe("diffSides and markupLines", () => {
  it("puts context and added lines on the new side, removed lines on the old", () => {
    const diff = parseDiff("@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
    expect(diffSides(diff)).toEqual({ newText: "a\nB\nc", oldText: "b" });
  });

  it("cuts markup into lines, closing and reopening a token that spans lines", () => {
    const pieces = ['<span class="hljs-comment">/* one\ntwo */</span> x', "\ny"];
    expect(markupLines(pieces)).toEqual([
      '<span class="hljs-comment">/* one</span>',
      '<span class="hljs-comment">two */</span> x',
      "y",
    ]);
  });
});
