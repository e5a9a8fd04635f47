// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChangedFile } from "../git/gitStatus";
import { changedFile as file } from "./changedFileFixture";
import { type DiffAnswer, RECHECK_DELAY_MS, useDiff } from "./useDiff";

// Each git_diff call waits until the test answers it.
const calls: { path: string; answer: (reply: unknown) => void; fail: (error: string) => void }[] = [];
vi.mock("../bridge", () => ({
  invoke: (_cmd: string, args: { path: string }) =>
    new Promise((resolve, reject) => calls.push({ path: args.path, answer: resolve, fail: reject })),
}));

// The highlighter answers at once, telling what it was asked to colour.
const coloured: string[] = [];
vi.mock("../files/highlighter", () => ({
  highlightInWorker: async (text: string) => {
    coloured.push(text);
    return text.split("\n");
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let host: HTMLElement;
let root: Root;
let shown: DiffAnswer | null;
beforeEach(() => {
  calls.length = 0;
  coloured.length = 0;
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

function Probe({ files, selected }: { files: ChangedFile[]; selected: ChangedFile | null }) {
  shown = useDiff("/p", files, selected);
  return null;
}
const show = (files: ChangedFile[], selected: ChangedFile | null) => act(() => root.render(<Probe files={files} selected={selected} />));

const reply = (diff: string) => ({ diff, binary: false, oldSize: null, newSize: 10 });
/** Answers the oldest call for `path`, once it is made. */
async function answer(path: string, value: unknown) {
  await vi.waitFor(() => expect(calls.some((call) => call.path === path)).toBe(true), { timeout: 5000 });
  const [call] = calls.splice(calls.findIndex((waiting) => waiting.path === path), 1);
  await act(async () => call.answer(value));
}
const diffText = () => (shown?.status === "ready" ? shown.diff : shown?.status);

describe("useDiff", () => {
  it("shows a diff read ahead at once on selection, then the file's own newer read", async () => {
    const a = file("a.ts");
    const b = file("b.ts");
    show([a, b], null);
    // One read ahead at a time, in list order.
    expect(calls.map((call) => call.path)).toEqual(["a.ts"]);
    await answer("a.ts", reply("A1"));
    expect(calls.map((call) => call.path)).toEqual(["b.ts"]);
    await answer("b.ts", reply("B1"));

    show([a, b], b);
    expect(diffText()).toBe("B1");
    // Read again only once the diff read ahead had time to be drawn.
    const selected = performance.now();
    await answer("b.ts", reply("B2"));
    expect(performance.now() - selected).toBeGreaterThanOrEqual(RECHECK_DELAY_MS - 20);
    expect(diffText()).toBe("B2");
    // Back to a: its read ahead diff, until its own read answers.
    show([a, b], a);
    expect(diffText()).toBe("A1");
    await answer("a.ts", reply("A2"));
    expect(diffText()).toBe("A2");
  });

  it("colours ahead the diffs of the first files read ahead, and only theirs", async () => {
    const names = ["a.ts", "b.ts", "c.ts"];
    show(names.map((name) => file(name)), null);
    for (const name of names) await answer(name, reply(`@@ -1 +1 @@\n-${name} old\n+${name} new\n`));
    expect(coloured).toEqual(["a.ts new", "a.ts old", "b.ts new", "b.ts old"]);
  });

  it("keeps the answer read ahead when the selected file's own read gives the same diff", async () => {
    const a = file("a.ts");
    show([a], null);
    await answer("a.ts", reply("A1"));
    show([a], a);
    const first = shown;
    await answer("a.ts", reply("A1"));
    expect(shown).toBe(first);
  });

  it("reads ahead again only a file whose listed version changed, and not binary files", async () => {
    const a = file("a.ts");
    const bin = file("img.png", { binary: true, added: null, removed: null });
    show([a, bin], null);
    await answer("a.ts", reply("A1"));
    expect(calls).toEqual([]);
    show([file("a.ts"), bin], null);
    expect(calls).toEqual([]);
    show([file("a.ts", { added: 3 }), bin], null);
    expect(calls.map((call) => call.path)).toEqual(["a.ts"]);
  });

  it("shows loading, then the answer, for a file not read ahead; a failure is shown and not kept", async () => {
    const bin = file("img.png", { binary: true, added: null, removed: null });
    const a = file("a.ts");
    show([bin], bin);
    expect(diffText()).toBe("loading");
    await answer("img.png", { diff: "", binary: true, oldSize: 1, newSize: 2 });
    expect(shown).toEqual({ status: "ready", diff: "", binary: true, oldSize: 1, newSize: 2 });

    show([bin, a], a);
    // The read ahead and the selection's own read both fail.
    await vi.waitFor(() => expect(calls.map((call) => call.path)).toEqual(["a.ts", "a.ts"]));
    await act(async () => calls.splice(0).forEach((call) => call.fail("git could not compare a.ts.")));
    expect(shown).toEqual({ status: "error", error: "git could not compare a.ts." });
    // Once another file was shown, a shows loading again: its failure was not kept for it.
    show([bin, a], bin);
    await answer("img.png", { diff: "", binary: true, oldSize: 1, newSize: 2 });
    show([bin, a], a);
    expect(diffText()).toBe("loading");
  });
});
