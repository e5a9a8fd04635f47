import { describe, expect, it } from "vitest";
import { recentResults } from "./recentResults";

describe("recentResults", () => {
  it("keeps the last results up to its size, the least recently used going first", () => {
    const recent = recentResults<number>(2);
    recent.set("a", 1);
    recent.set("b", 2);
    expect(recent.get("a")).toBe(1); // a is now the most recent
    recent.set("c", 3);
    expect([recent.get("a"), recent.get("b"), recent.get("c")]).toEqual([1, undefined, 3]);
  });

  it("replaces a key's result in place and answers undefined for what it never had", () => {
    const recent = recentResults<string>(2);
    recent.set("a", "old");
    recent.set("a", "new");
    recent.set("b", "b");
    expect(recent.get("a")).toBe("new");
    expect(recent.get("missing")).toBeUndefined();
  });

  it("keeps nothing with size 0", () => {
    const recent = recentResults<number>(0);
    recent.set("a", 1);
    expect(recent.get("a")).toBeUndefined();
  });
});
