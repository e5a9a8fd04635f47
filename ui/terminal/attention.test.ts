import { describe, expect, it, vi } from "vitest";
import { AttentionStore } from "./attention";

type Step = ["out", string, string, boolean] | ["clear", string] | ["retain", string[]];

function run(steps: Step[]) {
  const store = new AttentionStore();
  for (const step of steps) {
    if (step[0] === "out") store.noteOutput(step[1], step[2], step[3]);
    else if (step[0] === "clear") store.clear(step[1]);
    else store.retain(step[1]);
  }
  return Object.fromEntries(store.getSnapshot());
}

describe("AttentionStore", () => {
  it.each<[string, Step[], Record<string, string>]>([
    ["output while not active", [["out", "a", "hello", false]], { a: "output" }],
    ["output while active", [["out", "a", "hello", true]], {}],
    ["a bell while not active", [["out", "a", "done\x07", false]], { a: "bell" }],
    ["a bell while active", [["out", "a", "\x07", true]], {}],
    ["a title update's BEL is only output", [["out", "a", "\x1b]0;title\x07", false]], { a: "output" }],
    ["output after a bell keeps the bell", [["out", "a", "\x07", false], ["out", "a", "more", false]], { a: "bell" }],
    ["a bell after output raises it", [["out", "a", "x", false], ["out", "a", "\x07", false]], { a: "bell" }],
    [
      "a title update begun while active and ended while not is not a bell",
      [["out", "a", "\x1b]0;ti", true], ["out", "a", "tle\x07", false]],
      { a: "output" },
    ],
    ["activation clears", [["out", "a", "\x07", false], ["clear", "a"]], {}],
    ["new output after activation counts again", [["out", "a", "\x07", false], ["clear", "a"], ["out", "a", "x", false]], { a: "output" }],
    ["each session on its own", [["out", "a", "x", false], ["out", "b", "\x07", false], ["clear", "a"]], { b: "bell" }],
    ["sessions no window shows are forgotten", [["out", "a", "x", false], ["out", "b", "y", false], ["retain", ["b"]]], { b: "output" }],
    ["an empty chunk is nothing", [["out", "a", "", false]], {}],
  ])("%s", (_, steps, expected) => {
    expect(run(steps)).toEqual(expected);
  });

  it("tells its subscribers only of changes, with a new snapshot each time", () => {
    const store = new AttentionStore();
    const listener = vi.fn();
    store.subscribe(listener);
    const before = store.getSnapshot();
    store.noteOutput("a", "x", false);
    store.noteOutput("a", "y", false);
    store.clear("b");
    store.retain(["a"]);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(store.getSnapshot()).not.toBe(before);
  });

  it("forgets a dropped session's unfinished escape sequence", () => {
    const store = new AttentionStore();
    store.noteOutput("a", "\x1b]0;unfinished", true);
    store.retain([]);
    store.noteOutput("a", "\x07", false);
    expect(store.getSnapshot().get("a")).toBe("bell");
  });
});
