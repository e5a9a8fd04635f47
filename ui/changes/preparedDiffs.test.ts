import { describe, expect, it } from "vitest";
import { DIFFS_KEPT, MOST_KEPT_CHARS, preparedDiff, rowPieces } from "./preparedDiffs";

const diffOf = (name: string) => `@@ -1,2 +1,2 @@\n ${name}\n-old\n+new\n`;

describe("preparedDiff", () => {
  it("reads a diff into lines and both sides' texts", () => {
    const { diff, newText, oldText } = preparedDiff(diffOf("a"));
    expect(diff.hunks[0].lines.map((line) => line.kind)).toEqual(["context", "removed", "added"]);
    expect([newText, oldText]).toEqual(["a\nnew", "old"]);
  });

  it.each([
    ["the same text shown again", [diffOf("b")], true],
    ["the same text after fewer others than are kept", Array.from({ length: DIFFS_KEPT - 1 }, (_, i) => diffOf(`other ${i}`)), true],
    ["a text after more others than are kept", Array.from({ length: DIFFS_KEPT }, (_, i) => diffOf(`other ${i}`)), false],
  ])("gives the work done before for %s", (_what, between, kept) => {
    const text = diffOf("b");
    const first = preparedDiff(text);
    for (const other of between) if (other !== text) preparedDiff(other);
    expect(preparedDiff(text) === first).toBe(kept);
  });

  it("does not keep a diff past the longest kept, whose parts would take the most memory", () => {
    const text = diffOf("x".repeat(MOST_KEPT_CHARS));
    expect(preparedDiff(text)).not.toBe(preparedDiff(text));
  });
});

describe("rowPieces", () => {
  const colour = (name: string) => [`<b>${name} a</b>`, `<b>${name} new</b>`];

  it("makes rows once for the same diff and colour, keeping both the plain rows and the last coloured ones", () => {
    const { diff } = preparedDiff(diffOf("c"));
    const plain = rowPieces(diff, null, null);
    const red = colour("red");
    const old = ["<i>old</i>"];
    const coloured = rowPieces(diff, red, old);
    expect(coloured[0].markup).toContain("<b>red new</b>");
    expect(rowPieces(diff, null, null)).toBe(plain);
    expect(rowPieces(diff, red, old)).toBe(coloured);
    // Another colour of the same diff replaces the last one, never the plain rows.
    const blue = rowPieces(diff, colour("blue"), old);
    expect(rowPieces(diff, null, null)).toBe(plain);
    expect(rowPieces(diff, red, old)).not.toBe(coloured);
    expect(blue[0].markup).toContain("<b>blue new</b>");
  });
});
