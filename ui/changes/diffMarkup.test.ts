import { describe, expect, it } from "vitest";
import { diffSides } from "./diffMarkup";
import { parseDiff } from "./parseDiff";

describe("diffSides", () => {
  it("puts context and added lines on the new side, removed lines on the old", () => {
    const diff = parseDiff("@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
    expect(diffSides(diff)).toEqual({ newText: "a\nB\nc", oldText: "b" });
  });
});
