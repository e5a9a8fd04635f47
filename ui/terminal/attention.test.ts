import { describe, expect, it, vi } from "vitest";
import { AttentionStore } from "./attention";

type Step = ["out", string, string, boolean] | ["in", string] | ["clear", string] | ["retain", string[]];

/** Runs the steps; sessions in `typedIn` have had a line from the user first. */
function run(steps: Step[], typedIn: string[] = ["a", "b"]) {
  const store = new AttentionStore();
  for (const id of typedIn) store.noteInput(id);
  for (const step of steps) {
    if (step[0] === "out") store.noteOutput(step[1], step[2], step[3]);
    else if (step[0] === "in") store.noteInput(step[1]);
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

  // A restored shell prints its prompt, a restored agent draws itself, all while not active.
  it.each<[string, Step[], Record<string, string>]>([
    ["a fresh shell's prompt", [["out", "a", "user@host:~$ ", false]], {}],
    ["an agent's start, bell and all", [["out", "a", "\x1b[2J\x1b[?1049h Claude Code\x07", false]], {}],
    ["start-up while active, then more while not", [["out", "a", "$ ", true], ["out", "a", "late prompt", false]], {}],
    ["output after the user's first line counts", [["out", "a", "$ ", false], ["in", "a"], ["out", "a", "done", false]], { a: "output" }],
    ["a bell after the user's first line counts", [["in", "a"], ["out", "a", "\x07", false]], { a: "bell" }],
    ["a line in one session starts only that one", [["in", "b"], ["out", "a", "x", false], ["out", "b", "y", false]], { b: "output" }],
    ["a dropped session starts afresh", [["in", "a"], ["retain", []], ["out", "a", "x", false]], {}],
  ])("before the user's first line: %s", (_, steps, expected) => {
    expect(run(steps, [])).toEqual(expected);
  });

  it("tells its subscribers only of changes, with a new snapshot each time", () => {
    const store = new AttentionStore();
    store.noteInput("a");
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
    store.noteInput("a");
    store.noteOutput("a", "\x1b]0;unfinished", true);
    store.retain([]);
    store.noteInput("a");
    store.noteOutput("a", "\x07", false);
    expect(store.getSnapshot().get("a")).toBe("bell");
  });
});
